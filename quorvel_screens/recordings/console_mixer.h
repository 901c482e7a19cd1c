#pragma once

// The mixer view of the recording console: one strip per track side by
// side, the mixed track first as the output strip. Every change goes
// through the desk; the strips are made again from it on every refresh.

#include "stelvane_voice/record/recording_desk.h"

#include <QPointer>
#include <QWidget>

#include <vector>

class QHBoxLayout;
class QScrollArea;

namespace quorvel::recordings::console {

class MixerView : public QWidget {
    Q_OBJECT
public:
    // notifier: the desk's own change signal ("changed()"), beside its mix
    // and meter; may be null.
    MixerView(stelvane::voice::record::RecordingDesk &desk, QObject *notifier, QWidget *parent = nullptr);
    // The strip width for an available width and a count of tracks.
    static int stripWidth(int available, int tracks);
    // The console's tracks: the mixed track ("Everyone") first.
    static std::vector<stelvane::voice::record::DeskTrack> consoleTracks(const stelvane::voice::record::RecordingDesk &desk);
public Q_SLOTS:
    void refresh();
    void refreshSoon();

protected:
    bool event(QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    QWidget *strip(const stelvane::voice::record::DeskTrack &track, const QString &shortLabel, int width);
    stelvane::voice::record::RecordingDesk &_desk;
    QScrollArea *_scroll;
    QPointer<QWidget> _row;
    int _builtFor = -1;
    double _builtScale = 1;
    bool _pending = false;
};

} // namespace quorvel::recordings::console
