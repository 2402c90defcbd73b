// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <exception>
#include <string>

// An error the program raises: a class name and a message, like the errors the user sees in the
// error display and the start-up box. The address of the code that raised it is kept so that the
// start-up box can say where in the program it happened.
class Exception : public std::exception
{
public:
    Exception(const char* className, const QString& message, const void* raiseAddress);

    const char* className() const noexcept { return m_className; }
    const QString& message() const noexcept { return m_message; }
    const void* raiseAddress() const noexcept { return m_raiseAddress; }
    const char* what() const noexcept override { return m_what.c_str(); }

private:
    const char* m_className;
    QString m_message;
    const void* m_raiseAddress;
    std::string m_what;
};
