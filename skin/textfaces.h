// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "skin/textface.h"

#include <QFont>
#include <vector>

// The label faces of one window, each loaded once however many labels share it: loading a
// bitmap strike reads and parses the whole font file, which is most of a label's cost at
// start-up. Faces share their loaded strike with the labels they are handed to.
class TextFaces
{
public:
    TextFace face(const QFont& font);

private:
    std::vector<TextFace> m_faces;
};
