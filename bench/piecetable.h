// A prototype text engine for very large files: a piece table over the
// file's bytes (read-only) and an append buffer, with a line index built in
// parallel chunks and a sampled index of UTF-16 counts, so that opening only
// scans the bytes once and a line is decoded when it is asked for.
//
// Positions are UTF-16 code units of the decoded text (a CR LF counts two);
// the text is taken to be valid UTF-8.
#pragma once
#include <QByteArray>
#include <QByteArrayMatcher>
#include <QFile>
#include <QString>

#include <algorithm>
#include <bit>
#include <cstring>
#include <thread>
#include <vector>

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

namespace piecetable {


// Bytes between two samples of the UTF-16 count; smaller in --check so the
// samples are crossed often.
inline qsizetype g_block = 4096;
// Bytes a reading thread reads before it scans them: a multiple of g_block.
inline qsizetype g_readStep = 256 * 1024;

inline int unitsOf(uchar c)
{
    // A UTF-8 lead byte starts one UTF-16 unit, a four-byte lead two.
    return (c & 0xC0) == 0x80 ? 0 : ((c & 0xF8) == 0xF0 ? 2 : 1);
}

static_assert(std::endian::native == std::endian::little, "words are read little-endian");
constexpr quint64 kOnes = 0x0101010101010101ull;
constexpr quint64 kHighs = 0x8080808080808080ull;
inline quint64 zeroBytes(quint64 w) { return (w - kOnes) & ~w & kHighs; }

// The UTF-16 units that eight UTF-8 bytes start: eight, less the
// continuation bytes (10xxxxxx), plus the four-byte leads (11110xxx).
inline int wordUnits(quint64 w)
{
    if (!(w & kHighs))
        return 8;
    const quint64 continuation = w & ~(w << 1) & kHighs;
    const quint64 lead4 = w & (w << 1) & (w << 2) & (w << 3) & ~(w << 4) & kHighs;
    return 8 - std::popcount(continuation) + std::popcount(lead4);
}

inline qint64 utf16Units(const char *p, qsizetype n)
{
    const auto *u = reinterpret_cast<const uchar *>(p);
    qint64 units = 0;
    qsizetype i = 0;
    for (; i + 8 <= n; i += 8) {
        quint64 w;
        std::memcpy(&w, u + i, 8);
        units += wordUnits(w);
    }
    for (; i < n; ++i)
        units += unitsOf(u[i]);
    return units;
}

// One pass over bytes [from, to) of d: the end of every line break (after
// an LF, and after a CR not followed by an LF) and the UTF-16 units of each
// sample block. from is a multiple of g_block; next is the byte after to, or
// -1 at the end of the text.
inline void scanRange(const char *d, qsizetype from, qsizetype to, int next,
                      std::vector<quint32> &breakEnds, std::vector<qint64> &blockUnits)
{
    auto lineEndsAfter = [&](qsizetype k) {
        const uchar c = uchar(d[k]);
        return c == '\n' || (c == '\r' && (k + 1 < to ? uchar(d[k + 1]) : next) != '\n');
    };
    const auto *u = reinterpret_cast<const uchar *>(d);
    for (qsizetype block = from; block < to; block += g_block) {
        const qsizetype end = std::min(to, block + g_block);
        qint64 units = 0;
        qsizetype i = block;
        for (; i + 8 <= end; i += 8) {
            quint64 w;
            std::memcpy(&w, u + i, 8);
            units += wordUnits(w);
            // Candidates only: a byte above a real match may be marked too.
            for (quint64 m = zeroBytes(w ^ (kOnes * '\n')) | zeroBytes(w ^ (kOnes * '\r')); m; m &= m - 1) {
                const qsizetype k = i + std::countr_zero(m) / 8; // little-endian
                if (lineEndsAfter(k))
                    breakEnds.push_back(quint32(k + 1));
            }
        }
        for (; i < end; ++i) {
            units += unitsOf(u[i]);
            if (lineEndsAfter(i))
                breakEnds.push_back(quint32(i + 1));
        }
        blockUnits.push_back(units);
    }
}

// Asks for transparent huge pages for a large buffer not yet touched: where
// a first touch of each 4 KiB page is slow (as in some virtual machines),
// reading 200 MB into 4 KiB pages costs several times the copy.
inline void adviseHugePages(char *data, qsizetype size)
{
#ifdef Q_OS_LINUX
    const quintptr page = 4096;
    const quintptr from = (quintptr(data) + page - 1) & ~(page - 1);
    const quintptr to = (quintptr(data) + quintptr(size)) & ~(page - 1);
    if (to > from)
        madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
#else
    Q_UNUSED(data);
    Q_UNUSED(size);
#endif
}

// The bytes of one buffer with their indexes. The file's buffer never
// changes; the append buffer only grows.
struct Buffer {
    QByteArray owned;            // the append buffer, or a file read into memory
    const char *data = nullptr;  // owned.constData() or the file's mapping
    qsizetype size = 0;
    std::vector<quint32> breakEnds;      // offsets just after each line break
    std::vector<qint64> unitsAtBlock{0}; // UTF-16 units before byte k * g_block

    // Indexes data[0, size) in parallel chunks.
    void index(int chunks)
    {
        indexChunks(chunks, [this](qsizetype from, qsizetype to, std::vector<quint32> &breaks,
                                   std::vector<qint64> &units) {
            scanRange(data, from, to, to < size ? uchar(data[to]) : -1, breaks, units);
            return true;
        });
    }

    // Reads the file into memory and indexes it in the same pass: each chunk
    // is read by its own thread a step at a time, and each step scanned while
    // it is still in the cache.
    bool read(const QString &path, int chunks, bool hugePages)
    {
        owned = QByteArray(size, Qt::Uninitialized);
        char *d = owned.data();
        data = d;
        if (hugePages)
            adviseHugePages(d, size);
        return indexChunks(chunks, [&](qsizetype from, qsizetype to, std::vector<quint32> &breaks,
                                       std::vector<qint64> &units) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
                return false;
            auto readAt = [&](qsizetype at, char *into, qsizetype length) {
                return file.seek(at) && file.read(into, length) == length;
            };
            const qsizetype step = g_readStep;
            qsizetype scanned = from;
            for (qsizetype at = from; at < to; at += step) {
                const qsizetype length = std::min(step, to - at);
                if (!readAt(at, d + at, length))
                    return false;
                if (at > from) // the step before, now that its next byte is here
                    scanRange(d, scanned, at, uchar(d[at]), breaks, units);
                scanned = at;
            }
            char next = 0;
            if (to < size && !readAt(to, &next, 1))
                return false;
            if (scanned < to)
                scanRange(d, scanned, to, to < size ? uchar(next) : -1, breaks, units);
            return true;
        });
    }

    template<typename Scan>
    bool indexChunks(int chunks, Scan scan)
    {
        chunks = std::max(1, chunks);
        const qsizetype blocks = (size + g_block - 1) / g_block;
        const qsizetype perChunk = (blocks + chunks - 1) / chunks * g_block;
        std::vector<std::vector<quint32>> breaks(chunks);
        std::vector<std::vector<qint64>> units(chunks);
        std::vector<char> ok(chunks, 1);
        auto run = [&](int c) {
            const qsizetype from = std::min(size, c * perChunk), to = std::min(size, (c + 1) * perChunk);
            ok[c] = from == to || scan(from, to, breaks[c], units[c]);
        };
        std::vector<std::thread> threads;
        for (int c = 1; c < chunks; ++c)
            threads.emplace_back(run, c);
        run(0);
        for (auto &t : threads)
            t.join();
        if (std::find(ok.begin(), ok.end(), 0) != ok.end())
            return false;
        qsizetype total = 0;
        for (const auto &b : breaks)
            total += qsizetype(b.size());
        breakEnds.clear();
        breakEnds.reserve(total);
        unitsAtBlock.assign(1, 0);
        unitsAtBlock.reserve(blocks + 1);
        for (int c = 0; c < chunks; ++c) {
            breakEnds.insert(breakEnds.end(), breaks[c].begin(), breaks[c].end());
            std::vector<quint32>().swap(breaks[c]);
            for (qint64 n : units[c])
                unitsAtBlock.push_back(unitsAtBlock.back() + n);
        }
        return true;
    }

    void append(const QByteArray &bytes)
    {
        const qsizetype old = size;
        // A CR that ended the buffer is no break of its own once an LF follows.
        if (old > 0 && data[old - 1] == '\r' && bytes.startsWith('\n'))
            breakEnds.pop_back();
        owned.append(bytes);
        data = owned.constData();
        size = owned.size();
        for (qsizetype i = old; i < size; ++i) {
            if (data[i] == '\n' || (data[i] == '\r' && (i + 1 == size || data[i + 1] != '\n')))
                breakEnds.push_back(quint32(i + 1));
        }
        for (qsizetype k = qsizetype(unitsAtBlock.size()); k * g_block <= size; ++k)
            unitsAtBlock.push_back(unitsAtBlock.back() + utf16Units(data + (k - 1) * g_block, g_block));
    }

    qint64 unitsBefore(qsizetype offset) const
    {
        const qsizetype k = offset / g_block;
        return unitsAtBlock[k] + utf16Units(data + k * g_block, offset - k * g_block);
    }

    // The offset at or after from that has `units` UTF-16 units between from
    // and itself (the next character start if that falls inside a pair).
    qsizetype offsetAfterUnits(qsizetype from, qint64 units) const
    {
        const qint64 target = unitsBefore(from) + units;
        // Only samples at or before the end (the file's last one is past it).
        const auto last = unitsAtBlock.begin() + std::min(size / g_block + 1, qsizetype(unitsAtBlock.size()));
        auto it = std::upper_bound(unitsAtBlock.begin(), last, target);
        qsizetype k = qsizetype(it - unitsAtBlock.begin()) - 1;
        qsizetype o = k * g_block;
        qint64 have = unitsAtBlock[k];
        if (o < from) {
            o = from;
            have = target - units;
        }
        const auto *u = reinterpret_cast<const uchar *>(data);
        while (have < target && o < size)
            have += unitsOf(u[o++]);
        while (o < size && (u[o] & 0xC0) == 0x80)
            ++o;
        return o;
    }

    // Line breaks inside bytes [s, e) taken on their own (a CR at the end
    // counts even when the buffer has an LF after it).
    qsizetype breaksIn(qsizetype s, qsizetype e) const
    {
        auto lo = std::upper_bound(breakEnds.begin(), breakEnds.end(), quint32(s));
        auto hi = std::upper_bound(lo, breakEnds.end(), quint32(e));
        return qsizetype(hi - lo) + (e > s && data[e - 1] == '\r' && e < size && data[e] == '\n');
    }

    // The end of the k-th (1-based) break inside [s, e), as an offset from s.
    qsizetype breakEnd(qsizetype s, qsizetype e, qsizetype k) const
    {
        auto lo = std::upper_bound(breakEnds.begin(), breakEnds.end(), quint32(s));
        if (breakEnds.end() - lo >= k && *(lo + k - 1) <= quint32(e))
            return *(lo + k - 1) - s;
        return e - s; // the CR that ends the range
    }
};

struct Piece {
    quint8 buffer; // 0: the file, 1: the append buffer
    bool join;     // starts with an LF right after a piece that ends with a CR
    qsizetype start, length, breaks;
    qint64 units;
};

struct Place { // a byte in the document: piece and offset in it
    qsizetype piece, offset;
};

class PieceTable
{
public:
    // Read: into memory (with huge pages where the system gives them);
    // ReadSmallPages: the same without asking for huge pages; Map: mapped.
    enum class Source { Map, Read, ReadSmallPages };

    bool open(const QString &path, Source source, int chunks)
    {
        m_file.setFileName(path);
        if (!m_file.open(QIODevice::ReadOnly))
            return false;
        Buffer &b = m_buffers[0];
        b.size = m_file.size();
        if (b.size > 0xFFFFFFF0ll)
            return false; // 32-bit line index in this prototype
        if (source != Source::Map) {
            m_file.close();
            if (!b.read(path, chunks, source == Source::Read))
                return false;
        } else {
            if (b.size > 0) {
                b.data = reinterpret_cast<const char *>(m_file.map(0, b.size));
                if (!b.data)
                    return false;
            }
            b.index(chunks);
        }
        m_pieces.clear();
        if (b.size > 0)
            m_pieces.push_back(makePiece(0, 0, b.size));
        refresh(0);
        return true;
    }

    qsizetype lineCount() const { return m_linesBefore.back() + 1; }
    qint64 length() const { return m_unitsBefore.back(); }

    QString lineText(qsizetype line) const
    {
        const Place from = lineStart(line);
        const bool last = line + 1 >= lineCount();
        const Place to = last ? Place{qsizetype(m_pieces.size()), 0} : lineStart(line + 1);
        QByteArray bytes = bytesBetween(from, to);
        if (!last) {
            const bool crlf = bytes.endsWith("\r\n");
            bytes.chop(crlf ? 2 : 1);
        }
        return QString::fromUtf8(bytes);
    }

    qint64 position(qsizetype line, qint64 column) const { return unitsAt(lineStart(line)) + column; }

    std::pair<qsizetype, qint64> lineColumn(qint64 position) const
    {
        const Place p = locate(position);
        qsizetype line = m_linesBefore[p.piece];
        if (p.piece < qsizetype(m_pieces.size())) {
            const Piece &pc = m_pieces[p.piece];
            const Buffer &b = m_buffers[pc.buffer];
            line += b.breaksIn(pc.start, pc.start + p.offset) - (pc.join && p.offset > 0);
        }
        return {line, position - unitsAt(lineStart(line))};
    }

    void insert(qint64 position, const QString &text)
    {
        const QByteArray bytes = text.toUtf8();
        if (bytes.isEmpty())
            return;
        Buffer &add = m_buffers[1];
        Place p = locate(position);
        const qsizetype start = add.size;
        add.append(bytes);
        // Typing goes on at the end of the piece typed last: it only grows.
        if (p.offset == 0 && p.piece > 0) {
            Piece &before = m_pieces[p.piece - 1];
            if (before.buffer == 1 && before.start + before.length == start) {
                before = makePiece(1, before.start, before.length + bytes.size(), before.join);
                refresh(p.piece - 1);
                return;
            }
        }
        p = split(p);
        m_pieces.insert(m_pieces.begin() + p.piece, makePiece(1, start, bytes.size()));
        refresh(p.piece);
    }

    void remove(qint64 position, qint64 units)
    {
        if (units <= 0)
            return;
        const Place from = split(locate(position));
        const Place to = split(locate(position + units));
        m_pieces.erase(m_pieces.begin() + from.piece, m_pieces.begin() + to.piece);
        refresh(from.piece);
    }

    // The first occurrence of needle at or after position, or -1.
    qint64 find(const QString &needle, qint64 position = 0) const
    {
        const QByteArray pattern = needle.toUtf8();
        if (pattern.isEmpty())
            return position;
        const QByteArrayMatcher matcher(pattern);
        const qsizetype m = pattern.size();
        Place p = locate(position);
        for (qsizetype i = p.piece; i < qsizetype(m_pieces.size()); ++i) {
            const Piece &pc = m_pieces[i];
            const char *d = m_buffers[pc.buffer].data + pc.start;
            const qsizetype from = i == p.piece ? p.offset : 0;
            const qsizetype at = matcher.indexIn(d, pc.length, from);
            if (at >= 0)
                return unitsAt({i, at});
            // A match that begins in this piece and ends in a later one.
            const qsizetype tail = std::max(from, pc.length - (m - 1));
            QByteArray window(d + tail, pc.length - tail);
            if (window.isEmpty())
                continue;
            window += bytesBetween({i + 1, 0}, placeAfter(i + 1, m - 1));
            const qsizetype across = matcher.indexIn(window);
            if (across >= 0 && across < pc.length - tail)
                return unitsAt({i, tail + across});
        }
        return -1;
    }

    // Rows on screen with wrapping at `columns`, estimated from the bytes of
    // each line (what a scroll bar needs before any line is laid out).
    qsizetype estimatedRows(qsizetype columns) const
    {
        qsizetype rows = 0, lineBytes = 0;
        bool pending = false; // a CR ended the piece before: an LF may follow
        auto endLine = [&] {
            rows += std::max<qsizetype>(1, (lineBytes + columns - 1) / columns);
            lineBytes = 0;
            pending = false;
        };
        for (const Piece &pc : m_pieces) {
            const Buffer &b = m_buffers[pc.buffer];
            const qsizetype end = pc.start + pc.length;
            qsizetype at = pc.start;
            if (pending) {
                if (pc.join) {
                    ++lineBytes;
                    ++at;
                }
                endLine();
            }
            for (auto it = std::upper_bound(b.breakEnds.begin(), b.breakEnds.end(), quint32(at));
                 it != b.breakEnds.end() && *it <= quint32(end); ++it) {
                lineBytes += *it - at;
                at = *it;
                if (at == end && b.data[at - 1] == '\r')
                    pending = true;
                else
                    endLine();
            }
            lineBytes += end - at;
            if (b.data[end - 1] == '\r' && end < b.size && b.data[end] == '\n')
                pending = true;
        }
        if (pending)
            endLine();
        endLine();
        return rows;
    }

    QByteArray bytes() const { return bytesBetween({0, 0}, {qsizetype(m_pieces.size()), 0}); }
    qsizetype pieceCount() const { return qsizetype(m_pieces.size()); }

private:
    Piece makePiece(int buffer, qsizetype start, qsizetype length, bool join = false) const
    {
        const Buffer &b = m_buffers[buffer];
        return {quint8(buffer), join, start, length, b.breaksIn(start, start + length),
                b.unitsBefore(start + length) - b.unitsBefore(start)};
    }

    char firstByte(const Piece &p) const { return m_buffers[p.buffer].data[p.start]; }
    char lastByte(const Piece &p) const { return m_buffers[p.buffer].data[p.start + p.length - 1]; }

    // Sums from piece `from` on; the joins next to it set again. A balanced
    // tree with these sums in its nodes would make this O(log n).
    void refresh(qsizetype from)
    {
        from = std::max<qsizetype>(0, from - 1);
        const qsizetype n = qsizetype(m_pieces.size());
        for (qsizetype i = from; i < std::min(n, from + 3); ++i)
            m_pieces[i].join = i > 0 && lastByte(m_pieces[i - 1]) == '\r' && firstByte(m_pieces[i]) == '\n';
        m_linesBefore.resize(n + 1);
        m_unitsBefore.resize(n + 1);
        m_linesBefore[0] = 0;
        m_unitsBefore[0] = 0;
        for (qsizetype i = from; i < n; ++i) {
            m_linesBefore[i + 1] = m_linesBefore[i] + m_pieces[i].breaks - m_pieces[i].join;
            m_unitsBefore[i + 1] = m_unitsBefore[i] + m_pieces[i].units;
        }
    }

    // The place of a UTF-16 position: the piece that begins there when it
    // falls between two; {pieceCount, 0} at the end.
    Place locate(qint64 position) const
    {
        if (m_pieces.empty())
            return {0, 0};
        position = std::clamp<qint64>(position, 0, length());
        auto it = std::upper_bound(m_unitsBefore.begin(), m_unitsBefore.end() - 1, position);
        const qsizetype i = qsizetype(it - m_unitsBefore.begin()) - 1;
        if (i >= qsizetype(m_pieces.size()))
            return {i, 0};
        const Piece &pc = m_pieces[i];
        const Buffer &b = m_buffers[pc.buffer];
        const qsizetype offset = b.offsetAfterUnits(pc.start, position - m_unitsBefore[i]) - pc.start;
        return offset >= pc.length ? Place{i + 1, 0} : Place{i, offset};
    }

    qint64 unitsAt(Place p) const
    {
        if (p.piece >= qsizetype(m_pieces.size()))
            return length();
        const Piece &pc = m_pieces[p.piece];
        const Buffer &b = m_buffers[pc.buffer];
        return m_unitsBefore[p.piece] + b.unitsBefore(pc.start + p.offset) - b.unitsBefore(pc.start);
    }

    // Cuts the piece at p in two; returns the place of the second half.
    Place split(Place p)
    {
        if (p.offset == 0)
            return p;
        const Piece pc = m_pieces[p.piece];
        m_pieces[p.piece] = makePiece(pc.buffer, pc.start, p.offset, pc.join);
        m_pieces.insert(m_pieces.begin() + p.piece + 1,
                        makePiece(pc.buffer, pc.start + p.offset, pc.length - p.offset));
        refresh(p.piece);
        return {p.piece + 1, 0};
    }

    Place lineStart(qsizetype line) const
    {
        if (line <= 0 || m_pieces.empty())
            return {0, 0};
        line = std::min(line, lineCount() - 1);
        // The piece holding the line's preceding break.
        auto it = std::lower_bound(m_linesBefore.begin() + 1, m_linesBefore.end(), line);
        const qsizetype i = qsizetype(it - m_linesBefore.begin()) - 1;
        const Piece &pc = m_pieces[i];
        const qsizetype k = line - m_linesBefore[i] + pc.join;
        const qsizetype end = m_buffers[pc.buffer].breakEnd(pc.start, pc.start + pc.length, k);
        if (end < pc.length)
            return {i, end};
        const bool joined = i + 1 < qsizetype(m_pieces.size()) && m_pieces[i + 1].join;
        return {i + 1, joined ? 1 : 0};
    }

    Place placeAfter(qsizetype piece, qsizetype bytes) const
    {
        for (; piece < qsizetype(m_pieces.size()); ++piece) {
            if (bytes < m_pieces[piece].length)
                return {piece, bytes};
            bytes -= m_pieces[piece].length;
        }
        return {piece, 0};
    }

    QByteArray bytesBetween(Place from, Place to) const
    {
        QByteArray out;
        for (qsizetype i = from.piece; i <= to.piece && i < qsizetype(m_pieces.size()); ++i) {
            const Piece &pc = m_pieces[i];
            const qsizetype s = i == from.piece ? from.offset : 0;
            const qsizetype e = i == to.piece ? to.offset : pc.length;
            if (e > s)
                out.append(m_buffers[pc.buffer].data + pc.start + s, e - s);
        }
        return out;
    }

    QFile m_file;
    Buffer m_buffers[2];
    std::vector<Piece> m_pieces;
    std::vector<qsizetype> m_linesBefore{0}; // breaks before piece i (size + 1)
    std::vector<qint64> m_unitsBefore{0};    // UTF-16 units before piece i
};

inline int defaultChunks() { return int(std::max(1u, std::thread::hardware_concurrency())); }

} // namespace piecetable
