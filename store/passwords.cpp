/*
 * Checks a typed word against the built-in SHA-256 digest of its kind. The text hashed is the word
 * behind the "veltra/" prefix and the kind's name, so the same word gives a different digest for
 * each kind. askBuiltInPassword puts a masked prompt in front of that check.
 */
#include "store/passwords.h"

#include <QCryptographicHash>

namespace store {

namespace {

struct Digest {
    const char* kind;
    const char* sha256;  // of "veltra/<kind>/<password>"
};

Digest digestOf(BuiltInPassword which)
{
    switch (which) {
    case BuiltInPassword::Administrator:
        return {"administrator", "ed37f773454fe085882fa38105b7f9bf37f74368fbd4372a2ba027fbd74b53b6"};
    case BuiltInPassword::NewYear:
        return {"new-year", "6fc922cdbe4ef09292480a6f8171e59996a91766f40d6f331c90e327e4e7b78d"};
    case BuiltInPassword::Correction:
        return {"correction", "c994b1e1a2aa0954907def22da974812a5fb3f85ad67e0fd1d4c45a549c76148"};
    case BuiltInPassword::Deletion:
        return {"deletion", "a782e0ecc994bb0cac77713d5911cc1061aa101811c8337e49f4ec94c133f129"};
    }
    return {"", ""};
}

}  // namespace

bool isBuiltInPassword(BuiltInPassword which, const QString& typed)
{
    const Digest d = digestOf(which);
    // The word is UTF-8 encoded and compared exactly; the lowercase hex from toHex must match the
    // stored digest character for character.
    const QByteArray text = QByteArray("veltra/") + d.kind + '/' + typed.toUtf8();
    return QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex() == QByteArray(d.sha256);
}

bool askBuiltInPassword(Dialogs& d, BuiltInPassword which, const QString& caption, const QString& prompt)
{
    if (d.standsForPasswords())
        return true;
    const auto typed = d.askText(caption, prompt, {}, true);
    // A cancelled box gives an empty optional and so false.
    return typed && isBuiltInPassword(which, *typed);
}

}  // namespace store
