/*
 * Turns the final state of an update into one row, stamps it with time, program and version, and
 * appends it to the record file.
 */
#include "UpdateRecordWriter.h"

#include "EmbeddedFirmware.h"
#include "FirmwareUpdate.h"
#include "UpdateRecord.h"
#include "UpdateRecordFile.h"

#include <QFileInfo>

UpdateRecordWriter::UpdateRecordWriter(TMainWindowCore& core, IMessageBoxes* boxes, const QString& path)
    : core_(core), boxes_(boxes),
      path_(path.isEmpty() ? DefaultUpdateRecordPath() : QFileInfo(path).absoluteFilePath()) {}

void UpdateRecordWriter::UpdateEnded(const TUpdateState& state) {
    // An update that never ran leaves no row.
    if (!state.Outcome.ran) return;
    TUpdateRecord r = RecordOfUpdate(core_, state, RecordImageName(imageFile_.toStdString(), EmbeddedFirmwareIsDemo()));
    r.finishedAt = CurrentRecordTimestamp();
    r.program = "zk4update";
#ifdef ZK4_VERSION
    r.version = ZK4_VERSION;
#endif
    // Filled by AppendUpdateRecord for the message when it fails; boxes_ may be null, and then no
    // message is shown.
    std::string error;
    // The update itself has ended either way; the person learns that its
    // row is missing.
    if (!AppendUpdateRecord(path_, r, error) && boxes_)
        boxes_->ShowError("アップデート記録を書き込めませんでした。\n" + error);
}
