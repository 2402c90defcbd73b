// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <map>

// What a disc database says about a disc: the album, its artist, its front cover, and each
// track's title and performer by the track's number on the disc. Empty where it says nothing.
struct DiscTitles
{
    struct Track
    {
        QString title;
        QString artist;

        friend bool operator==(const Track&, const Track&) = default;
    };

    QString album;
    QString albumArtist;
    QString artUrl;
    std::map<int, Track> tracks;

    bool isEmpty() const { return album.isEmpty() && albumArtist.isEmpty() && tracks.empty(); }
    const Track* track(int number) const
    {
        const auto it = tracks.find(number);
        return it == tracks.end() ? nullptr : &it->second;
    }

    friend bool operator==(const DiscTitles&, const DiscTitles&) = default;
};
