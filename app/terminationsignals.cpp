// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/terminationsignals.h"

#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The write end for the handler; a signal handler can reach nothing else.
volatile sig_atomic_t writeFd = -1;

void onSignal(int signalNumber)
{
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    // write() is one of the few calls allowed in a signal handler. The socket is non-blocking, so
    // a full buffer drops the byte instead of hanging the interrupted thread.
    if (writeFd >= 0) [[maybe_unused]]
        ssize_t written = ::write(writeFd, &byte, 1);
}

constexpr int handledSignals[] = {SIGTERM, SIGHUP, SIGINT};

} // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent)
{
    // On failure no handler is installed, and the three signals keep the action they had.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, m_fds) != 0)
        return;
    writeFd = m_fds[1];
    m_notifier = new QSocketNotifier(m_fds[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::readSignal);

    struct sigaction action
    {
    };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signalNumber : handledSignals)
        ::sigaction(signalNumber, &action, nullptr);
}

TerminationSignals::~TerminationSignals()
{
    // The order matters: handlers go first, then the descriptor is withdrawn, then closed, so no
    // late signal writes to a closed descriptor.
    for (int signalNumber : handledSignals)
        ::signal(signalNumber, SIG_DFL);
    writeFd = -1;
    for (int fd : m_fds) {
        if (fd >= 0)
            ::close(fd);
    }
}

void TerminationSignals::readSignal()
{
    unsigned char byte = 0;
    // Each byte is one signal number, for example 15 for SIGTERM. Once the socket is drained, the
    // non-blocking read returns -1 and ends the loop.
    while (::read(m_fds[0], &byte, 1) == 1)
        emit received(byte);
}
