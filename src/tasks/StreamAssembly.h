#pragma once

#include "StreamAnswer.h"

// The rules that put a stream together from the answers of its server:
// where an answer's body goes in the partial file, when the file is whole,
// and when an incomplete end counts as a failed attempt.
class StreamAssembly
{
public:
    // One request: what the partial file held and where the request asked
    // from (0 without a Range).
    struct Ask
    {
        qint64 held = 0;
        qint64 from = 0;
        bool endCheck = false; // asked from the file's end, to learn whether it is whole
    };

    enum class Placement {
        Append,          // the body continues the file at its first byte
        Rewrite,         // the body is the stream from its start
        StartOver,       // the body does not join our bytes: the file starts again
        EarlierBodyWhole // the server ignores ranges: the body that ended before is all
    };
    // sameSource: the answer's validator and length agree with ours;
    // overlapMatches: the byte asked for twice is the one we hold.
    static Placement place(const Ask& ask, const StreamAnswer& answer, bool sameSource, bool overlapMatches);
    // Where the body of an Append or Rewrite starts in the file.
    static qint64 offset(const Ask& ask, const StreamAnswer& answer);

    enum class Verdict {
        Whole,     // the file holds the complete stream
        CheckEnd,  // ask once from the end: only the server can tell
        Continue,  // a part that ended as declared: ask for the rest
        Cut,       // the body ended before its own length: ask again later
        StartOver  // more bytes than the stream has: they cannot be ours
    };
    // After a body of bodyBytes that ended without error (Qt reports a
    // connection closed before the declared length as none); total is the
    // stream's length as the resume record keeps it (0 unknown).
    static Verdict judge(qint64 size, qint64 bodyBytes, qint64 total, const StreamAnswer& last, bool takesRanges);

    // An incomplete end is a failed attempt, counted toward the restart
    // limit, only when the file got no further than it ever was in this
    // run: a server that sends its stream in parts is not failing.
    static bool broughtNothing(qint64 size, qint64 furthest) { return size <= furthest; }
    // A part that ended as declared is followed at once when it brought a
    // good share of bytes; a server that hands out slivers is asked at
    // the pace of restarts, never in a storm.
    static bool followAtOnce(qint64 newBytes) { return newBytes >= MinPartAtOnce; }
    static constexpr qint64 MinPartAtOnce = 64 * 1024;
};
