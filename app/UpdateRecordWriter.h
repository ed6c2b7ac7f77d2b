// The desktop program's part of the update record: a row for every update
// it runs, OK or NG, with the image that was written (the built-in one or
// the last file dropped on the window that loaded).
#pragma once

#include "UpdatePeople.h"

#include <QString>

class IMessageBoxes;
class TMainWindowCore;

class UpdateRecordWriter : public IUpdateRecordSink {
  public:
    // path: the record's file; empty for the one in the application-data folder.
    UpdateRecordWriter(TMainWindowCore& core, IMessageBoxes* boxes, const QString& path);

    const QString& Path() const { return path_; }
    // A dropped file has loaded: later updates write it.
    void SetImageFile(const QString& path) { imageFile_ = path; }

    void UpdateEnded(const TUpdateState& state) override;

  private:
    TMainWindowCore& core_;
    IMessageBoxes* boxes_;
    QString path_;
    QString imageFile_;
};
