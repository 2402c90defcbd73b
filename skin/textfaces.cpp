// SPDX-License-Identifier: GPL-3.0-or-later
#include "skin/textfaces.h"

#include <algorithm>

TextFace TextFaces::face(const QFont& font)
{
    const auto known = std::find_if(m_faces.begin(), m_faces.end(),
                                    [&font](const TextFace& face) { return face.font() == font; });
    if (known != m_faces.end())
        return *known;
    // Any face drawn from the bitmap re-creation has its file loaded already.
    const auto strikes = std::find_if(m_faces.begin(), m_faces.end(),
                                      [](const TextFace& face) { return face.usesStrike(); });
    return m_faces.emplace_back(font, strikes != m_faces.end() ? strikes->strike() : QRawFont());
}
