#include "StreamAssembly.h"

qint64 StreamAssembly::offset(const Ask& ask, const StreamAnswer& answer)
{
    if (answer.status != 206)
        return 0;
    return answer.first < 0 ? ask.from : answer.first;
}

StreamAssembly::Placement StreamAssembly::place(const Ask& ask, const StreamAnswer& answer, bool sameSource,
                                                bool overlapMatches)
{
    if (ask.endCheck && answer.status == 200) {
        // Asked from the end, the whole again: ranges are not served, and
        // the earlier body stands unless this one's length tells otherwise.
        if (answer.total < 0 || answer.total == ask.held)
            return Placement::EarlierBodyWhole;
        return Placement::Rewrite;
    }
    const qint64 at = offset(ask, answer);
    if (at == 0)
        return Placement::Rewrite;
    if (at != ask.from || at > ask.held || !sameSource)
        return Placement::StartOver;
    if (at == ask.held - 1 && !overlapMatches)
        return Placement::StartOver;
    return Placement::Append;
}

StreamAssembly::Verdict StreamAssembly::judge(qint64 size, qint64 bodyBytes, qint64 total, const StreamAnswer& last,
                                              bool takesRanges)
{
    if (total > 0 && size > total)
        return Verdict::StartOver;
    if (last.length >= 0 && bodyBytes < last.length)
        return Verdict::Cut;
    if (total > 0)
        return size == total ? Verdict::Whole : Verdict::Continue;
    // No length: a 206 is one part of an unknown whole, and a closed
    // connection proves nothing where the server can tell us more.
    if (last.status == 206 || (!last.declaredEnd && takesRanges))
        return Verdict::CheckEnd;
    return Verdict::Whole;
}
