/*
 * Rethrows a caught exception from a queued event, once the current handler has returned.
 */
#include "app/deferrederror.h"

#include <QMetaObject>
#include <QObject>

void DeferredError::raiseLater(QObject* context, std::exception_ptr error)
{
    QMetaObject::invokeMethod(
        context, [error] { std::rethrow_exception(error); }, Qt::QueuedConnection);
}
