// A file manager's drag, for trying the files page's drop by hand: a small
// window at the given place that starts a drag of the given files on a
// press, as a desktop's file manager would. Prints "ready" once shown.
// Never part of the app.
//
//   quorvel_files_drag_source X Y FILE...

#include <QApplication>
#include <QDrag>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

#include <cstdio>

namespace {

class Source : public QLabel {
public:
    explicit Source(QList<QUrl> urls) : _urls(std::move(urls)) {
        setText(QStringLiteral("drag %1 file(s)").arg(_urls.size()));
        setAlignment(Qt::AlignCenter);
        setStyleSheet(QStringLiteral("background:#fd6;font:bold 14px"));
    }

protected:
    void mousePressEvent(QMouseEvent *e) override {
        if (e->button() != Qt::LeftButton)
            return;
        auto *drag = new QDrag(this);
        auto *data = new QMimeData;
        data->setUrls(_urls);
        drag->setMimeData(data);
        const Qt::DropAction done = drag->exec(Qt::CopyAction);
        std::printf("dropped %s\n", done == Qt::CopyAction ? "copy" : "none");
        std::fflush(stdout);
    }

private:
    QList<QUrl> _urls;
};

} // namespace

int main(int argc, char **argv) {
    QApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: drag_source X Y FILE...\n");
        return 2;
    }
    QList<QUrl> urls;
    for (int i = 3; i < argc; ++i)
        urls << QUrl::fromLocalFile(QString::fromLocal8Bit(argv[i]));
    Source source(urls);
    source.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    source.setGeometry(QString::fromLocal8Bit(argv[1]).toInt(), QString::fromLocal8Bit(argv[2]).toInt(), 160, 60);
    source.show();
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
