#pragma once

// The properties each parser must keep, checked on any input. The libFuzzer targets run them
// under the sanitizers; the normal test suite replays the inputs kept under
// tests/fuzz-regressions/ through the same functions, so a fault once found stays found.

#include <QByteArray>
#include <QString>

#include <string>

// A broken property. Deliberately no std::exception: the checks catch the parsers' own
// errors as std::exception, and must never swallow their own verdict.
struct TPropertyViolation
{
    std::string What;
};

using TFuzzCheck = void (*)(const QByteArray& input);

struct TFuzzTarget
{
    const char* Name; // also the folder of its regression inputs and seeds
    TFuzzCheck Check;
};

// Every target, in a fixed order. Names are lower case with underscores.
const TFuzzTarget* FuzzTargets(int& count);
// The target of that name, or nullptr.
const TFuzzTarget* FindFuzzTarget(const char* name);

// Settles the process-wide state the checks depend on (the name comparison's locale), so a
// replay gives the verdict the fuzzer gave. Call once before the first check.
void InitFuzzChecks();

// units.dat / custom.dat records after the version mark. Byte 0 chooses the custom flag.
void CheckUnitsFile(const QByteArray& input);
// Old-layout conversion. Bytes 0-1 give the length of the old units.dat; the rest is the old
// custom.dat.
void CheckLegacyConversion(const QByteArray& input);
// terms.dat as a whole.
void CheckTermsFile(const QByteArray& input);
// Typed text (UTF-8 after byte 0, which chooses the pair of separators).
void CheckParseValue(const QByteArray& input);
// A double (bytes 0-7), the notation (8), the precision (9) and the separators (10).
void CheckFormatValue(const QByteArray& input);
// The update manifest, processed for the program's three components.
void CheckManifest(const QByteArray& input);
// Byte 0 chooses what the rest is: a signature file's text, a public key text or the
// manifest, each checked against a fixed key pair and manifest.
void CheckSignature(const QByteArray& input);

// The check's order on a manifest served with a signature: byte 0 chooses whether the rest
// is signed with the maker's key or served with the fixed manifest's signature; nothing that
// is not authentic may be read.
void CheckManifestCheck(const QByteArray& input);

// The fixed manifest and key the signature checks use, and the signature the maker's key
// gives it (the seed script writes the same with openssl).
QByteArray FuzzSignedManifest();
QByteArray FuzzPrivateKeySeed();
