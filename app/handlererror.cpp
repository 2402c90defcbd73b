// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/handlererror.h"

#include "app/errordisplay.h"
#include "app/exception.h"
#include "app/tapplication.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <exception>
#include <new>

HandlerError::HandlerError(const QString& className, const QString& message)
    : m_className(className), m_message(message)
{
}

HandlerError HandlerError::current() noexcept
{
    try {
        // Rethrows the exception being handled so that the clauses below can sort it by type. With
        // none in flight, this would end the program through std::terminate.
        throw;
    } catch (const Exception& error) {
        return {QLatin1String(error.className()), error.message()};
    } catch (const std::bad_alloc&) {
        return {QStringLiteral("EOutOfMemory"), QStringLiteral("Out of memory")};
    } catch (const std::exception& error) {
        // Comes after the clauses for more specific types: std::bad_alloc derives from
        // std::exception and would otherwise be caught here and lose its own class name.
        return {QStringLiteral("Exception"), QString::fromLocal8Bit(error.what())};
    } catch (...) {
        return {QStringLiteral("Exception"), QStringLiteral("Unknown error")};
    }
}

void HandlerError::showLater() const noexcept
{
    // Queued on the application, not on the window that failed: the box still comes when that
    // window is gone by then.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [message = m_message] {
            // The title is read when the box opens, not when it is queued. The message was
            // captured by copy, since this HandlerError may be gone by then.
            const auto* application = qobject_cast<TApplication*>(QCoreApplication::instance());
            ErrorDisplay::show(application ? application->Title()
                                           : QGuiApplication::applicationDisplayName(),
                               message);
        },
        Qt::QueuedConnection);
}
