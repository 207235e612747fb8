#include "updater/ManifestXml.h"

#include "updater/AppUpdater.h"

#include <QStringDecoder>
#include <QXmlStreamReader>

#include <algorithm>

namespace {

[[noreturn]] void RefuseEntities()
{
    throw EUpdaterException(UpdaterMessages::EntitiesRefused);
}

// What the limits count while a manifest is read.
struct TCounts
{
    int Entries = 0;
    int Elements = 0;
};

// Counts one element met at depth (the root is 1) with its attributes against the limits.
void CountElement(int depth, qsizetype attributes, TCounts& counts)
{
    if (depth > ManifestLimits::kMaxDepth)
        throw EUpdaterException(ManifestLimits::TooDeep.arg(ManifestLimits::kMaxDepth));
    if (attributes > ManifestLimits::kMaxAttributes)
        throw EUpdaterException(ManifestLimits::TooManyAttributes.arg(ManifestLimits::kMaxAttributes));
    if (depth == 2 && ++counts.Entries > ManifestLimits::kMaxEntries)
        throw EUpdaterException(ManifestLimits::TooManyEntries.arg(ManifestLimits::kMaxEntries));
    if (++counts.Elements > ManifestLimits::kMaxElements)
        throw EUpdaterException(ManifestLimits::TooManyElements.arg(ManifestLimits::kMaxElements));
}

// One linear pass over the markup, before the XML reader sees it: the reader checks every
// attribute of an element against all the others, so a single element with 500,000
// attributes would hold it for minutes. Tags are found by their delimiters only; a
// document this pass misreads is still checked exactly by the reader's own pass, whose
// errors and limits are the ones reported for it.
template <typename C> void CheckShape(const C* s, qsizetype n)
{
    const auto startsWith = [&](qsizetype at, const char* literal) {
        for (qsizetype k = 0; literal[k] != '\0'; ++k) {
            if (at + k >= n || s[at + k] != C(literal[k]))
                return false;
        }
        return true;
    };
    const auto skipPast = [&](qsizetype at, const char* literal) {
        for (; at < n; ++at) {
            if (startsWith(at, literal))
                return at + qsizetype(qstrlen(literal));
        }
        return n;
    };
    int depth = 0;
    TCounts counts;
    qsizetype i = 0;
    while (i < n) {
        if (s[i] != C('<')) {
            ++i;
        } else if (startsWith(i, "<!--")) {
            i = skipPast(i + 4, "-->");
        } else if (startsWith(i, "<![CDATA[")) {
            i = skipPast(i + 9, "]]>");
        } else if (startsWith(i, "<?")) {
            i = skipPast(i + 2, "?>");
        } else if (startsWith(i, "<!")) {
            // The document type, with an internal subset in brackets.
            int brackets = 0;
            C quote = 0;
            for (++i; i < n; ++i) {
                const C c = s[i];
                if (quote != 0) {
                    if (c == quote)
                        quote = 0;
                } else if (c == C('"') || c == C('\'')) {
                    quote = c;
                } else if (c == C('[')) {
                    ++brackets;
                } else if (c == C(']')) {
                    --brackets;
                } else if (c == C('>') && brackets <= 0) {
                    ++i;
                    break;
                }
            }
        } else if (startsWith(i, "</")) {
            depth = std::max(depth - 1, 0);
            i = skipPast(i + 2, ">");
        } else {
            // A start tag: each attribute has one "=" outside the quoted values.
            qsizetype attributes = 0;
            C quote = 0;
            C previous = 0;
            bool empty = false;
            for (++i; i < n; ++i) {
                const C c = s[i];
                if (quote != 0) {
                    if (c == quote)
                        quote = 0;
                    continue;
                }
                if (c == C('"') || c == C('\'')) {
                    quote = c;
                    continue;
                }
                if (c == C('=')) {
                    ++attributes;
                } else if (c == C('>')) {
                    empty = previous == C('/');
                    ++i;
                    break;
                }
                previous = c;
            }
            CountElement(++depth, attributes, counts);
            if (empty)
                --depth;
        }
    }
}

void CheckShape(const QByteArray& text)
{
    // UTF-16 and UTF-32 are scanned as characters; every other encoding the reader knows
    // writes the markup's delimiters as single ASCII bytes.
    const auto encoding = QStringConverter::encodingForData(text, u'<');
    if (encoding && *encoding != QStringConverter::Utf8 && *encoding != QStringConverter::Latin1 &&
        *encoding != QStringConverter::System) {
        QStringDecoder decoder(*encoding);
        const QString characters = decoder(text);
        CheckShape(characters.utf16(), characters.size());
        return;
    }
    CheckShape(reinterpret_cast<const unsigned char*>(text.constData()), text.size());
}

} // namespace

QDomDocument ParseManifestXml(const QByteArray& text)
{
    CheckShape(text);
    QXmlStreamReader reader(text);
    reader.setNamespaceProcessing(false);
    QDomDocument document;
    QDomElement current; // none while outside the root element
    int depth = 0;
    TCounts counts;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            // A declared entity could expand to any size (billion laughs) or name an outside
            // resource. The manifest needs none: refuse the document before anything is
            // expanded, however harmless the declarations look.
            if (!reader.entityDeclarations().isEmpty() || reader.text().contains(QLatin1String("<!ENTITY")))
                RefuseEntities();
            break;
        case QXmlStreamReader::EntityReference:
            RefuseEntities();
        case QXmlStreamReader::StartElement: {
            const QXmlStreamAttributes attributes = reader.attributes();
            CountElement(++depth, attributes.size(), counts);
            QDomElement element = document.createElement(reader.qualifiedName().toString());
            for (const QXmlStreamAttribute& attribute : attributes)
                element.setAttribute(attribute.qualifiedName().toString(), attribute.value().toString());
            // The document's own node exists only once it has made a node.
            if (current.isNull())
                document.appendChild(element);
            else
                current.appendChild(element);
            current = element;
            break;
        }
        case QXmlStreamReader::EndElement:
            --depth;
            current = current.parentNode().toElement();
            break;
        case QXmlStreamReader::Characters:
            // White space outside the root element is no part of any element's text.
            if (!current.isNull()) {
                current.appendChild(reader.isCDATA() ? QDomNode(document.createCDATASection(reader.text().toString()))
                                                     : QDomNode(document.createTextNode(reader.text().toString())));
            }
            break;
        case QXmlStreamReader::Comment:
            if (!current.isNull())
                current.appendChild(document.createComment(reader.text().toString()));
            break;
        case QXmlStreamReader::ProcessingInstruction:
            if (!current.isNull())
                current.appendChild(document.createProcessingInstruction(
                    reader.processingInstructionTarget().toString(), reader.processingInstructionData().toString()));
            break;
        default:
            break;
        }
    }
    if (reader.hasError()) {
        throw EUpdaterException(QStringLiteral("%1 (line %2, column %3)")
                                    .arg(reader.errorString())
                                    .arg(reader.lineNumber())
                                    .arg(reader.columnNumber()));
    }
    return document;
}

QString ElementText(const QDomElement& element)
{
    QString text;
    QDomNode node = element.firstChild();
    while (!node.isNull()) {
        if (node.isText()) { // CDATA sections are text nodes too
            text += node.nodeValue();
        } else if (node.isElement() && node.hasChildNodes()) {
            node = node.firstChild();
            continue;
        }
        // On to the next node in document order, climbing out of finished elements.
        while (node != element && node.nextSibling().isNull())
            node = node.parentNode();
        if (node == element)
            break;
        node = node.nextSibling();
    }
    return text;
}
