#include "info/unit2.h"

TForm2* Form2 = nullptr;

TForm2::TForm2()
{
    Form2 = this;
    setWindowTitle(QStringLiteral("Temra's Brolt Player Information"));
    setFixedSize(326, 297);
    move(395, 115);
}
