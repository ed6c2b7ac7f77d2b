/*
 * Passes the Qt programs' calls on to the Qt-free record functions, converting paths between
 * QString and UTF-8.
 */
#include "UpdateRecordFile.h"

#include "UpdateRecordFileOs.h"

QString DefaultUpdateRecordPath() { return QString::fromStdString(DefaultRecordPath()); }

std::string CurrentRecordTimestamp() { return RecordTimestampNow(); }

bool AppendUpdateRecord(const QString& path, const TUpdateRecord& record, std::string& error) {
    return AppendRecordRow(path.toStdString(), record, error);
}
