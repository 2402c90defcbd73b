// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QEvent>
#include <QString>
#include <optional>
#include <utility>

// An error that escaped an event handler, as the user and a D-Bus caller meet it: the error's
// class name and its message.
//
// The toolkit calls the handlers from its own dispatch of clicks, key presses, timer ticks and
// D-Bus calls, and an exception must never unwind through that code. So every handler runs
// inside run(): what it raises ends the handler there, and only the error display is queued,
// to be shown once the dispatch has returned normally.
class HandlerError
{
public:
    // Runs the handler. Returns the error it raised, whose box is then already queued.
    template <class Handler> static std::optional<HandlerError> run(Handler&& handler) noexcept
    {
        try {
            std::forward<Handler>(handler)();
            return std::nullopt;
        } catch (...) {
            return caught();
        }
    }

    // The error being handled, its box queued; for a caller that catches by itself (called only
    // from inside a catch block).
    static HandlerError caught() noexcept
    {
        HandlerError error = current();
        error.showLater();
        return error;
    }

    // What the error display is asked through: posted to the application object, which shows the
    // box under its title once the failed handler's dispatch has returned.
    class ShowRequest : public QEvent
    {
    public:
        static const QEvent::Type eventType;
        explicit ShowRequest(const QString& message);
        const QString& message() const { return m_message; }

    private:
        QString m_message;
    };

    const QString& className() const { return m_className; }
    const QString& message() const { return m_message; }

private:
    HandlerError(const QString& className, const QString& message);

    // The error being handled; called only from inside a catch block.
    static HandlerError current() noexcept;
    // Queues the error display: a box under the application title with the message.
    void showLater() const noexcept;

    QString m_className;
    QString m_message;
};
