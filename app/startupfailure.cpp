// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/startupfailure.h"

#include "base/exception.h"

#include <QFileInfo>
#include <QMessageBox>
#include <cstdio>
#include <dlfcn.h>

namespace {

struct CodeLocation
{
    QString module;
    quintptr offset;
};

// The module holding the address and the address as an offset into it; an address in no module
// is shown as it is, under the module name "unknown".
CodeLocation locate(const void* address)
{
    Dl_info info{};
    if (address && dladdr(address, &info) != 0 && info.dli_fname) {
        return {QFileInfo(QString::fromLocal8Bit(info.dli_fname)).fileName(),
                reinterpret_cast<quintptr>(address) - reinterpret_cast<quintptr>(info.dli_fbase)};
    }
    return {QStringLiteral("unknown"), reinterpret_cast<quintptr>(address)};
}

} // namespace

QString StartupFailure::boxText(const char* className, const QString& message,
                                const void* raiseAddress)
{
    constexpr qsizetype maxLength = 1024;
    const CodeLocation where = locate(raiseAddress);
    const QString end =
        (!message.isEmpty() && message.back() != u'.') ? QStringLiteral(".") : QString();
    QString text =
        QStringLiteral("Exception %1 in module %2 at %3.\n%4%5")
            .arg(QString::fromLatin1(className), where.module,
                 QStringLiteral("%1").arg(where.offset, 8, 16, QLatin1Char('0')).toUpper(), message,
                 end);
    text.truncate(maxLength);
    return text;
}

QString StartupFailure::boxText(const Exception& error)
{
    return boxText(error.className(), error.message(), error.raiseAddress());
}

void StartupFailure::show(const QString& text)
{
    // Started from a terminal or a log, the reason should be readable there too.
    std::fprintf(stderr, "Application Error: %s\n", qPrintable(text));
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Application Error"), text,
                    QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}
