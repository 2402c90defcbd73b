// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QTcpServer>
#include <utility>

class QTcpSocket;

// A stand-in for MusicBrainz's web service on 127.0.0.1: plain HTTP, one answer per request from
// a list the test gives (the last one again once the list is used up). An answer may be held
// until the test lets it go. Records each request as it came.
class FakeMusicBrainz : public QObject
{
    Q_OBJECT

public:
    struct Answer
    {
        Answer() = default;
        Answer(int status, QByteArray body, QByteArray extraHeaders = {}, bool held = false)
            : status(status), body(std::move(body)), extraHeaders(std::move(extraHeaders)),
              held(held)
        {
        }

        int status = 200;
        QByteArray body;
        QByteArray extraHeaders; // full lines, each ending in \r\n
        bool held = false;       // sent only on release()
    };
    struct Request
    {
        QByteArray line;    // "GET /ws/2/... HTTP/1.1"
        QByteArray headers; // as sent, lower-cased names
        bool answered = false;
        bool closedUnanswered = false; // the client gave up first
    };

    FakeMusicBrainz();

    bool isListening() const { return m_server.isListening(); }
    QString url() const;
    void setAnswers(const QList<Answer>& answers) { m_answers = answers; }
    void release();
    QList<Request> requests;

private:
    void arrived(QTcpSocket* socket, QByteArray& buffer);
    void answer(QTcpSocket* socket, int index, const Answer& answer);

    QTcpServer m_server;
    QList<Answer> m_answers;
    QList<std::pair<QTcpSocket*, int>> m_held;
};
