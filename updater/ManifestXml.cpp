#include "updater/ManifestXml.h"

#include "updater/AppUpdater.h"

#include <QXmlStreamReader>

namespace {

void AppendText(const QDomNode& node, QString& out)
{
    for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling()) {
        if (child.isText()) // CDATA sections are text nodes too
            out += child.nodeValue();
        else if (child.isElement())
            AppendText(child, out);
    }
}

[[noreturn]] void RefuseEntities()
{
    throw EUpdaterException(UpdaterMessages::EntitiesRefused);
}

} // namespace

QDomDocument ParseManifestXml(const QByteArray& text)
{
    QXmlStreamReader reader(text);
    reader.setNamespaceProcessing(false);
    QDomDocument document;
    QDomElement current; // none while outside the root element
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
            QDomElement element = document.createElement(reader.qualifiedName().toString());
            const QXmlStreamAttributes attributes = reader.attributes();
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
    AppendText(element, text);
    return text;
}
