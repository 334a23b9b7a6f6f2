#pragma once
// The administrator code that guards the administration mode. Its file holds one GBK line: a
// salted slow hash of the code (Argon2id through libsodium), or, as older installations left it,
// the code itself, which still signs in and is replaced by its hash at that sign-in. An empty line
// means no code. The code is compared with leading and trailing ASCII spaces removed.
//
// The program itself never reads or writes this file: the store helper does (tools/store/codefile.h,
// the same format). This class reads and writes it for the tests, which set up and check such files.

#include <QByteArray>
#include <QString>

namespace startup {

extern const QString kAdminCodePath; // relative to the application folder
extern const QString kAdminPlaceholder; // "请输入管理员代码": stands for "no code yet"

// Leading and trailing ASCII spaces removed; tabs, ideographic spaces and the like stay.
QString trimSpaces(const QString& text);

class AdminCode {
public:
    // Reads the file. Missing, unreadable or empty: no code, nothing reported.
    void read(const QString& path);

    // No code yet: the stored code is the placeholder.
    bool isNone() const;
    // Whether the trimmed typed code is the stored one.
    bool matches(const QString& typed) const;
    // The file held the code itself rather than its hash.
    bool isPlainInFile() const { return m_plainInFile; }

    // Takes a new code (trimmed) for the run and writes the file. Spaces only store an empty
    // line, which counts as no code at the next start. False when the file could not be written;
    // the code is kept for the run all the same.
    bool create(const QString& code, const QString& path, QString* error = nullptr);
    // Rewrites a file that held the code itself with the hash of that code.
    bool upgrade(const QString& path, QString* error = nullptr);

    // Empty when the hash could not be made (it needs 64 MiB of memory).
    static QByteArray hash(const QString& code);
    static bool verify(const QByteArray& hash, const QString& code);
    static bool isHash(const QByteArray& line);

private:
    // Writes the hash of the code, or an empty line for an empty code.
    static bool writeCode(const QString& path, const QString& code, QString* error);

    QString m_plain = kAdminPlaceholder; // the code itself when known
    QByteArray m_hash; // set when the file held a hash
    bool m_plainInFile = false;
};

} // namespace startup
