#include "hosts/text_stream.h"

#include "frame/bytes.h"

namespace netprep {

TextSource::TextSource(ByteFile file, char* block, size_t cbBlock)
    : file_(file), block_(block), cbBlock_(cbBlock), atEndOfFile_(file == nullptr)
{
}

bool TextSource::Begin()
{
    if (file_ == nullptr)
        return true;
    unsigned long long offset = 0;
    error_ = TellBytes(file_, &offset);
    if (error_ != kByteFileOk)
        return false;
    blockOffset_ = static_cast<long long>(offset);
    return true;
}

bool TextSource::TakeByteOrderMark(ByteOrderMark* mark)
{
    *mark = ByteOrderMark::kNone;
    if (end_ - next_ < kCbUtf8Mark && !atEndOfFile_ && !Refill())
        return false;
    const size_t count = end_ - next_;
    const unsigned char* start = reinterpret_cast<const unsigned char*>(block_ + next_);
    if (count >= kCbUtf8Mark && CompareBytes(block_ + next_, kUtf8Mark, kCbUtf8Mark) == 0) {
        *mark = ByteOrderMark::kUtf8;
        next_ += kCbUtf8Mark;
    } else if (count >= 2 && ((start[0] == 0xFF && start[1] == 0xFE) ||
                              (start[0] == 0xFE && start[1] == 0xFF))) {
        *mark = ByteOrderMark::kUtf16;
    }
    return true;
}

size_t TextSource::TakeLinesWithout(const BytePair& pair, bool crLfOnly)
{
    if (ended_)
        return 0;
    // The search for the pair goes on from where the last call's stopped,
    // so that each byte of the block is looked at once however often a
    // line read alone interrupts the run.
    if (pairFree_ < next_)
        pairFree_ = next_;
    pairFree_ += FindBytePair(block_ + pairFree_, end_ - pairFree_, pair);
    const char* start = block_ + next_;
    const size_t cbFree = pairFree_ - next_;
    if (!crLfOnly) {
        // Every line end will do: the run is the whole lines before the
        // first 0x1A, or before the first place the name may stand.
        size_t end = FindEndOfFileMark(start, cbFree);
        while (end > 0 && start[end - 1] != '\n')
            --end;
        next_ += end;
        return end;
    }
    // A line that reaches where the name may stand and one that ends at a
    // 0x1A end the run, and so does one that ends in a bare LF, which is
    // written as CR LF.
    const size_t taken = EndOfCrLfLines(start, cbFree);
    next_ += taken;
    return taken;
}

bool TextSource::Refill()
{
    const size_t kept = end_ - next_;
    MoveBytes(block_, block_ + next_, kept);
    blockOffset_ += static_cast<long long>(next_);
    pairFree_ = pairFree_ > next_ ? pairFree_ - next_ : 0;
    next_ = 0;
    end_ = kept;
    const size_t wanted = cbBlock_ - kept;
    size_t got = 0;
    error_ = ReadBytes(file_, block_ + kept, wanted, &got);
    if (error_ != kByteFileOk)
        return false;
    end_ += got;
    if (got < wanted)
        atEndOfFile_ = true;
    return true;
}

ChunkRead TextSource::NextChunk(const char** text, size_t* cchText)
{
    *text = block_ + next_;
    *cchText = 0;
    if (ended_)
        return ChunkRead::kEnd;
    // A CR left over at the block's end may be the first half of a CR LF.
    if (!atEndOfFile_ && (next_ == end_ || (end_ - next_ == 1 && block_[next_] == '\r'))) {
        if (!Refill())
            return ChunkRead::kFailed;
    }
    const size_t count = end_ - next_;
    const char* start = block_ + next_;
    *text = start;
    if (count == 0) {
        ended_ = true;
        return ChunkRead::kEnd;
    }
    const size_t end = FindLineEndOrMark(start, count);
    if (end < count && start[end] == '\n') {
        // A CR at the end of the part before was held back for this test.
        chunkEndedInCrLf_ = end > 0 && start[end - 1] == '\r';
        *cchText = chunkEndedInCrLf_ ? end - 1 : end;
        next_ += end + 1;
        return ChunkRead::kLineFeed;
    }
    if (end < count || atEndOfFile_) {
        *cchText = end;
        next_ += end;
        ended_ = true;
        endedAtMark_ = end < count;
        return ChunkRead::kEnd;
    }
    *cchText = start[count - 1] == '\r' ? count - 1 : count;
    next_ += *cchText;
    return ChunkRead::kMore;
}

bool TextSource::NextRawBytes(const char** bytes, size_t* cb)
{
    if (next_ == end_ && !atEndOfFile_ && !Refill())
        return false;
    *bytes = block_ + next_;
    *cb = end_ - next_;
    next_ = end_;
    return true;
}

TextSource::Mark TextSource::Here() const
{
    return {blockOffset_ + static_cast<long long>(next_), blockOffset_, next_};
}

bool TextSource::Return(const Mark& mark)
{
    // A refill that moved nothing only added bytes after the ones the mark
    // points at, so the block still holds them.
    if (blockOffset_ == mark.blockOffset) {
        next_ = mark.next;
        pairFree_ = next_;
        ended_ = false;
        endedAtMark_ = false;
        return true;
    }
    return SeekTo(mark.offset);
}

bool TextSource::SeekTo(long long offset)
{
    error_ = offset < 0 ? kByteFileNegativeSeek : SeekBytes(file_, static_cast<unsigned long long>(offset));
    if (error_ != kByteFileOk)
        return false;
    blockOffset_ = offset;
    next_ = 0;
    end_ = 0;
    pairFree_ = 0;
    atEndOfFile_ = false;
    ended_ = false;
    endedAtMark_ = false;
    return true;
}

TextSink::TextSink(ByteFile file, char* block, size_t cbBlock)
    : file_(file), block_(block), cbBlock_(cbBlock)
{
}

bool TextSink::WriteThrough(const char* bytes, size_t cb)
{
    if (error_ != kByteFileOk)
        return false;
    cbWritten_ += cb;
    error_ = WriteBytes(file_, bytes, cb);
    return error_ == kByteFileOk;
}

bool TextSink::Flush()
{
    const size_t used = used_;
    used_ = 0;
    return used == 0 ? error_ == kByteFileOk : WriteThrough(block_, used);
}

bool TextSink::Write(const char* bytes, size_t cb)
{
    while (cb > 0) {
        if (used_ == cbBlock_ && !Flush())
            return false;
        const size_t cbRoom = cbBlock_ - used_;
        const size_t cbTaken = cb < cbRoom ? cb : cbRoom;
        CopyBytes(block_ + used_, bytes, cbTaken);
        used_ += cbTaken;
        bytes += cbTaken;
        cb -= cbTaken;
    }
    return error_ == kByteFileOk;
}

bool TextSink::WriteLineFeed() { return Write("\r\n", 2); }

bool TextSink::WriteText(const char* text, size_t cch)
{
    while (cch > 0) {
        const char* lineFeed = FindByte(text, '\n', cch);
        const size_t cchLine = lineFeed != nullptr ? static_cast<size_t>(lineFeed - text) : cch;
        if (!Write(text, cchLine))
            return false;
        text += cchLine;
        cch -= cchLine;
        if (cch > 0) {
            if (!WriteLineFeed())
                return false;
            ++text;
            --cch;
        }
    }
    return true;
}

}  // namespace netprep
