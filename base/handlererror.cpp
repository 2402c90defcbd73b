// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/handlererror.h"

#include "base/exception.h"

#include <QCoreApplication>
#include <exception>
#include <new>

HandlerError::HandlerError(const QString& className, const QString& message)
    : m_className(className), m_message(message)
{
}

HandlerError HandlerError::current() noexcept
{
    try {
        throw;
    } catch (const Exception& error) {
        return {QLatin1String(error.className()), error.message()};
    } catch (const std::bad_alloc&) {
        return {QStringLiteral("EOutOfMemory"), QStringLiteral("Out of memory")};
    } catch (const std::exception& error) {
        return {QStringLiteral("Exception"), QString::fromLocal8Bit(error.what())};
    } catch (...) {
        return {QStringLiteral("Exception"), QStringLiteral("Unknown error")};
    }
}

void HandlerError::showLater() const noexcept
{
    // Posted to the application, not to the window that failed: the box still comes when that
    // window is gone by then. The application shows it under its title.
    QCoreApplication::postEvent(QCoreApplication::instance(), new ShowRequest(m_message));
}

const QEvent::Type HandlerError::ShowRequest::eventType = QEvent::Type(QEvent::registerEventType());

HandlerError::ShowRequest::ShowRequest(const QString& message)
    : QEvent(eventType), m_message(message)
{
}
