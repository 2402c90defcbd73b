#pragma once

#include <QWidget>

// The information window: the maker's credits and the web links.
class TForm2 : public QWidget
{
    Q_OBJECT

public:
    TForm2();
};

extern TForm2* Form2;
