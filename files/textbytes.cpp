/*
 * Encodes a document piece by piece through one TextEncoder, splitting a piece at each kept break
 * and leaving all other breaks to the encoder.
 */
#include "files/textbytes.h"

#include "files/textcodec.h"
#include "tabs/piecetable.h"

namespace files {

QByteArray encodeDocument(const PieceTable &text, const FileForm &form, bool *lossy)
{
    // Another break chosen than the file's usual one: every break becomes it.
    const bool keep = form.fileLineBreak == form.lineBreak;
    const std::vector<pieces::KeptBreak> kept = keep ? text.keptBreaks(form.lineBreak) : std::vector<pieces::KeptBreak>();
    auto next = kept.begin();
    TextEncoder encoder(form, text.length());
    qsizetype at = 0;
    text.forEachPiece([&](QStringView piece) {
        const qsizetype end = at + piece.size();
        // `next` carries over from piece to piece, so the positions must ascend. For "ab\ncd" at 0
        // with a kept break at 2, cut is 2: "ab" goes out, then the break, and "cd" remains from
        // 3.
        for (; next != kept.end() && next->position < end; ++next) {
            const qsizetype cut = next->position - at;
            encoder.add(piece.first(cut));
            encoder.addBreak(next->lineBreak);
            piece = piece.sliced(cut + 1);
            at = next->position + 1;
        }
        encoder.add(piece);
        at = end;
    });
    return encoder.take(lossy);
}

} // namespace files
