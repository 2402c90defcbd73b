// SPDX-License-Identifier: GPL-3.0-or-later
#include "musicbrainz/musicbrainzlookup.h"

#include "musicbrainz/musicbrainzanswer.h"
#include "musicbrainz/musicbrainzdiscid.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>
#include <QUrlQuery>
#include <algorithm>

namespace {

constexpr int requestSpacingMs = 1000; // MusicBrainz's limit: one request a second
constexpr int timeoutMs = 5000;
constexpr qint64 maxBodyBytes = 1 << 20;
constexpr int maxRetries = 1;
constexpr int maxRetryAfterS = 30;
// A look-up that got no answer (the server late, unreachable, or failing) is tried again, three
// times at most, this long after each failure, or sooner at the next PLAY: a network that comes
// up after the disc went in, or a server that was busy, still gives the disc its titles, and
// MusicBrainz is asked at most four times for it in a run.
constexpr int retryDelaysMs[] = {10000, 30000, 90000};

} // namespace

MusicBrainzLookup::MusicBrainzLookup(const QString& userAgent, QObject* parent)
    : QObject(parent), m_userAgent(userAgent),
      m_baseUrl(
          qEnvironmentVariable("BROLT_MUSICBRAINZ_URL", QStringLiteral("https://musicbrainz.org"))),
      m_offline(qEnvironmentVariable("BROLT_OFFLINE") == QLatin1String("1")),
      m_network(new QNetworkAccessManager(this))
{
    // send() appends a path that begins with a slash, so trailing ones are removed here.
    while (m_baseUrl.endsWith(u'/'))
        m_baseUrl.chop(1);
    m_wait.setSingleShot(true);
    connect(&m_wait, &QTimer::timeout, this, &MusicBrainzLookup::send);
}

bool MusicBrainzLookup::hasFullCdText(const DiscToc& toc)
{
    if (toc.title.isEmpty())
        return false;
    for (const DiscToc::Track& track : toc.tracks) {
        // Data tracks need no texts, and a performer for the whole disc stands in for those
        // missing on tracks.
        if (track.audio &&
            (track.title.isEmpty() || (track.performer.isEmpty() && toc.performer.isEmpty())))
            return false;
    }
    return true;
}

void MusicBrainzLookup::lookUp(const DiscToc& toc)
{
    const QString id = m_offline || hasFullCdText(toc) ? QString() : MusicBrainzDiscId::of(toc);
    if (id == m_discId)
        return;
    m_discId = id;
    m_firstTrack = toc.firstTrack();
    m_retries = 0;
    m_failures = 0;
    m_failed = false;
    m_wait.stop();
    if (QNetworkReply* stale = m_reply) {
        m_reply = nullptr;
        stale->abort();
    }
    if (!m_titles.isEmpty()) {
        m_titles = {};
        emit titlesChanged();
    }
    if (!m_discId.isEmpty())
        schedule(0);
}

void MusicBrainzLookup::tryAgainNow()
{
    // Only after a failure whose next try is still to come; it comes now instead.
    if (!m_failed || m_reply || m_discId.isEmpty())
        return;
    m_failed = false;
    schedule(0);
}

void MusicBrainzLookup::failed()
{
    if (m_failures >= int(std::size(retryDelaysMs)))
        return; // given up for this disc in this run
    m_failed = true;
    schedule(retryDelaysMs[m_failures++]);
}

void MusicBrainzLookup::schedule(int afterMs)
{
    // The first request need not wait. After one sent 300 ms ago, schedule(0) waits 700 ms; a
    // longer afterMs wins over the spacing.
    const qint64 sinceLast = m_lastRequest.isValid() ? m_lastRequest.elapsed() : requestSpacingMs;
    m_wait.start(std::max<qint64>(afterMs, requestSpacingMs - sinceLast));
}

void MusicBrainzLookup::send()
{
    m_failed = false;
    QUrl url(m_baseUrl + QStringLiteral("/ws/2/discid/") + m_discId);
    url.setQuery(QStringLiteral("inc=recordings+artist-credits&fmt=json"));
    QNetworkRequest request(url);
    request.setRawHeader("User-Agent", m_userAgent.toUtf8());
    request.setRawHeader("Accept", "application/json");
    // Qt would send the user's languages otherwise; only the disc ID is to leave the machine.
    request.setRawHeader("Accept-Language", "*");
    request.setTransferTimeout(timeoutMs);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    m_lastRequest.start();
    QNetworkReply* reply = m_network->get(request);
    m_reply = reply;
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        if (received > maxBodyBytes || total > maxBodyBytes)
            reply->abort();
    });
    // The transfer timeout counts only silence; a server trickling its answer is cut off too.
    QTimer::singleShot(timeoutMs, reply, [reply] { reply->abort(); });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { answered(reply); });
}

void MusicBrainzLookup::answered(QNetworkReply* reply)
{
    reply->deleteLater();
    if (reply != m_reply)
        return; // for a disc no longer in the drive
    m_reply = nullptr;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 503 && m_retries < maxRetries) {
        // Too many requests from here: once more, after the time the server asks for.
        ++m_retries;
        const int retryAfter =
            std::clamp(reply->rawHeader("Retry-After").toInt(), 1, maxRetryAfterS);
        schedule(retryAfter * 1000);
        return;
    }
    // No answer, or the server's own failure, is asked again; an answer (found or not) is kept.
    if (reply->error() != QNetworkReply::NoError && (status == 0 || status >= 500)) {
        failed();
        return;
    }
    if (reply->error() != QNetworkReply::NoError)
        return;
    const QByteArray body = reply->read(maxBodyBytes + 1);
    if (body.size() > maxBodyBytes)
        return;
    std::optional<DiscTitles> titles = MusicBrainzAnswer::parse(body, m_discId, m_firstTrack);
    if (!titles || titles->isEmpty())
        return;
    m_titles = std::move(*titles);
    emit titlesChanged();
}
