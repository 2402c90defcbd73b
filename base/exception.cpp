// SPDX-License-Identifier: GPL-3.0-or-later
#include "base/exception.h"

// Keeps only the className pointer, so the string must outlive the exception; m_what backs what().
Exception::Exception(const char* className, const QString& message, const void* raiseAddress)
    : m_className(className), m_message(message), m_raiseAddress(raiseAddress),
      m_what(message.toStdString())
{
}
