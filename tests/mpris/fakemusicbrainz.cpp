// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/mpris/fakemusicbrainz.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <memory>

// Listens on a loopback port the system picks and gives each connection a buffer that lives as
// long as its readyRead handler. arrived() collects bytes until the headers are complete, records
// the request, then answers it or parks it for release(). A request's index in the record also
// picks its answer, so setAnswers() has to come before the requests it is meant for.
FakeMusicBrainz::FakeMusicBrainz()
{
    m_server.listen(QHostAddress::LocalHost, 0);
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = m_server.nextPendingConnection()) {
            socket->setParent(this);
            auto buffer = std::make_shared<QByteArray>();
            connect(socket, &QTcpSocket::readyRead, this,
                    [this, socket, buffer] { arrived(socket, *buffer); });
        }
    });
}

QString FakeMusicBrainz::url() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort());
}

void FakeMusicBrainz::arrived(QTcpSocket* socket, QByteArray& buffer)
{
    buffer += socket->readAll();
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    // Headers may come in pieces; after the blank line, further data on this socket starts no
    // second request.
    if (end < 0 || socket->property("seen").toBool())
        return;
    socket->setProperty("seen", true);
    const qsizetype lineEnd = buffer.indexOf("\r\n");
    const int index = int(requests.size());
    // The last header keeps its line break: with lineEnd 14 and end 23, the 9 bytes from 16 are
    // "host: a\r\n".
    requests.append({buffer.left(lineEnd), buffer.mid(lineEnd + 2, end - lineEnd).toLower()});
    // Captures the index because a later append may move the entries.
    connect(socket, &QTcpSocket::disconnected, this, [this, index] {
        if (!requests[index].answered)
            requests[index].closedUnanswered = true;
    });
    const Answer reply =
        m_answers.isEmpty() ? Answer{404, "{}"} : m_answers.value(index, m_answers.last());
    if (reply.held)
        m_held.append({socket, index});
    else
        answer(socket, index, reply);
}

void FakeMusicBrainz::release()
{
    const auto held = m_held;
    m_held.clear();
    for (const auto& [socket, index] : held) {
        if (socket->state() == QAbstractSocket::ConnectedState)
            answer(socket, index, m_answers.value(index, m_answers.last()));
    }
}

void FakeMusicBrainz::answer(QTcpSocket* socket, int index, const Answer& answer)
{
    // Set before closing, or the disconnected handler would count this as the client giving up.
    requests[index].answered = true;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + " Answer\r\n";
    head += "Content-Type: application/json\r\nConnection: close\r\n";
    head += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n";
    head += answer.extraHeaders + "\r\n";
    socket->write(head + answer.body);
    socket->disconnectFromHost();
}
