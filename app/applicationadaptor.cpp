// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/applicationadaptor.h"

#include "app/sessioninstance.h"

#include <QDBusConnection>
#include <QDBusMessage>

// Passes D-Bus Activate and Open calls straight to the SessionInstance, which is also the QObject
// parent and so deletes this adaptor; ActivateAction is answered here with an error.
ApplicationAdaptor::ApplicationAdaptor(SessionInstance* instance)
    : QDBusAbstractAdaptor(instance), m_instance(instance)
{
}

void ApplicationAdaptor::Activate(const QVariantMap& platform_data)
{
    m_instance->activate(platform_data);
}

void ApplicationAdaptor::Open(const QStringList& uris, const QVariantMap& platform_data)
{
    m_instance->open(uris, platform_data);
}

void ApplicationAdaptor::ActivateAction(const QString& action_name, const QVariantList&,
                                        const QVariantMap&)
{
    const QDBusMessage call = m_instance->currentCall();
    // Keeps QtDBus from sending its own empty reply when the slot returns, so the error below is
    // the call's one answer.
    call.setDelayedReply(true);
    QDBusConnection::sessionBus().send(
        call.createErrorReply(QDBusError::NotSupported,
                              QStringLiteral("%1: the player has no actions").arg(action_name)));
}
