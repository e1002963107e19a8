#pragma once

// The readers of the seismic logger's list replies: math-matrix and measurement-file lists and the
// Seedlink settings. They take the reply texts as the device sent them, so that they can be tried
// on any bytes apart from a connection.

#include <QString>

class TNuvoDezOdiFiles;
class TNuvoDezOdiMathMatrix;
class TNuvoDezOdiMathMatrix9;
class TNuvoDezOdiSeedlinkSettings;

namespace dezodi {

// "MATH:CONFIG?" of main versions 6 and 7 ("<out>#<name>#<unit>#<op>#<in>[#p1#p2#p3]" joined with
// "@", indexes from 0) appended to the matrix with indexes from 1. EDezOdiConfig for an entry with
// fewer than five fields or a non-integer index (the entries before it stay).
void ParseMathConfig6(const QString& reply, TNuvoDezOdiMathMatrix& matrix);
// "<mode>MATH:CONFIG?" from main version 9: each entry through its ConfigString; an entry that does
// not parse is logged and left out.
void ParseMathConfig9(const QString& reply, TNuvoDezOdiMathMatrix9& matrix);
// "FILE:CONFIG?" ("<file>#<channel>#<rate>" joined with "@") into the two lists, which are emptied
// first. The first file is numbered `firstFile`, the second `firstFile` + 1 (other numbers are
// skipped); with `firstFile` 0 the channel indexes count from 0 on the wire and from 1 in the list.
// EDezOdiConfig for an entry with fewer than three fields or a non-integer number.
void ParseFileConfig(const QString& reply, int firstFile, TNuvoDezOdiFiles& file1, TNuvoDezOdiFiles& file2);
// The replies to "SEEDLINK:ENABLE?", "SEEDLINK:FREQUENCY?", "SEEDLINK:SCALE?" and
// "SEEDLINK:CONFIG?" (Base64 of UTF-8); an error reply is logged and leaves its value as it was.
void ApplySeedlinkReplies(TNuvoDezOdiSeedlinkSettings& settings, const QString& enable, const QString& frequency,
    const QString& scale, const QString& config, bool configComplete = true);

} // namespace dezodi
