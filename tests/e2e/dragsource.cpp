// SPDX-License-Identifier: GPL-3.0-or-later
// A window the tests drag files from, as a file manager does: a press of the mouse in it starts a
// drag of the file addresses named on its command line (text/uri-list, by XDND); once the drop is
// over it prints "accepted" or "refused" on stdout. It stays until ended: the target of a drop
// asks for the data after the drop.
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>
#include <cstdio>

namespace {
class DragSource : public QWidget
{
public:
    explicit DragSource(QList<QUrl> urls) : m_urls(std::move(urls)) {}

protected:
    void mousePressEvent(QMouseEvent*) override
    {
        auto* drag = new QDrag(this);
        auto* data = new QMimeData;
        data->setUrls(m_urls);
        drag->setMimeData(data);
        const Qt::DropAction action = drag->exec(Qt::CopyAction);
        std::puts(action == Qt::IgnoreAction ? "refused" : "accepted");
        std::fflush(stdout);
    }

private:
    QList<QUrl> m_urls;
};
} // namespace

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QList<QUrl> urls;
    for (const QString& argument : QApplication::arguments().mid(1))
        urls.append(QUrl::fromUserInput(argument));
    DragSource window(urls);
    window.setWindowTitle(QStringLiteral("drag source"));
    window.setGeometry(0, 0, 120, 120);
    window.show();
    std::puts("shown");
    std::fflush(stdout);
    return application.exec();
}
