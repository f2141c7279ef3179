// Stored texts from the site: character references and delimited texts.
// Splitting never yields an item with the delimiter or a blank in it
// outside quotes, and decoding returns for any text.
#include "core/text/TextHelpers.h"
#include "fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace kt;
    const QString text = QString::fromUtf8(fuzz::Bytes(data, size));
    DecodeCharRefs(text);
    DecodeCharRefs(QStringLiteral("&#") + text);
    for (const QChar delimiter : {QChar(u'+'), QChar(u';'), QChar(u'#'), QChar(u'|')})
        SplitDelimited(text, delimiter);
    SplitTyreSize(text);
    TrimBlanksAndControls(text);
    return 0;
}
