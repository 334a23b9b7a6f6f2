#pragma once
// What the chmread helper sends back (tools/chmread/protocol.h), read the way the program takes it.

#include <QByteArray>
#include <QHash>
#include <QString>

namespace help {

// The entries in the helper's output (tools/chmread/protocol.h). True only for a whole stream in
// form from a helper that ended by itself with status 0 (endedWell); otherwise entries is empty.
bool decodeChmReadStream(const QByteArray& output, bool endedWell, QHash<QString, QByteArray>* entries);

} // namespace help
