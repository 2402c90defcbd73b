/*
 * Keeps one text face per distinct font, loaded on first request and found by linear search
 * afterwards.
 */
#include "player/textfaces.h"

#include <algorithm>

TextFace TextFaces::face(const QFont& font)
{
    const auto known = std::find_if(m_faces.begin(), m_faces.end(),
                                    [&font](const auto& entry) { return entry.first == font; });
    if (known != m_faces.end())
        return known->second;
    // A strike from an earlier face is offered to each new one.
    TextFace loaded(font, m_strikes);
    if (loaded.usesStrike())
        m_strikes = loaded.strike();
    return m_faces.emplace_back(font, loaded).second;
}
