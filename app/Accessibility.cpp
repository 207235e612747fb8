/*
 * Gives screen readers names, descriptions and link roles for a window's widgets.
 * ApplyAccessibleNames walks a root widget and all its descendants, passing a label's caption to
 * its buddy, a padded button caption to the button and "What's This?" text to the description,
 * with AccessibleCaption stripping each caption. MarkAsLink flags a label with a dynamic property,
 * and a factory installed once per process turns flagged labels into TLinkAccessible interfaces.
 * Because Qt keeps an interface once made, MarkAsLink also drops any earlier non-link interface so
 * the factory is asked again.
 */
#include "app/Accessibility.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QTextDocument>
#include <QWidget>

namespace {

// Set by MarkAsLink and read by LinkFactory; the two must use the same name.
constexpr const char* kLinkProperty = "accessibleLink";

// A label that opens an address: role Link, its one action presses it as a click would.
class TLinkAccessible : public QAccessibleWidget
{
public:
    explicit TLinkAccessible(QLabel* label) : QAccessibleWidget(label, QAccessible::Link) {}

    QLabel* Label() const { return static_cast<QLabel*>(widget()); }

    QString text(QAccessible::Text t) const override
    {
        // An explicit accessible name wins; otherwise the label's text is parsed as HTML so tags
        // and entities are not read out, e.g. a rich text "<a href=...>Help</a>" is read as
        // "Help".
        if (t == QAccessible::Name) {
            if (!Label()->accessibleName().isEmpty())
                return Label()->accessibleName();
            QTextDocument document;
            document.setHtml(Label()->text());
            return document.toPlainText().trimmed();
        }
        // Every other text (description, help and so on) is the widget's usual one.
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.linked = true;
        return s;
    }

    QStringList actionNames() const override { return {pressAction()}; }

    void doAction(const QString& actionName) override
    {
        // The only action offered is press; any other name does nothing.
        if (actionName != pressAction())
            return;
        QLabel* label = Label();
        // A text link reports its address; a picture reacts to the release of a click.
        const QRegularExpression href(QStringLiteral("href=\"([^\"]*)\""));
        // Takes the first href in the label's text; captured(1) is the quoted value, and an empty
        // href still matches and emits an empty address.
        const QRegularExpressionMatch match = href.match(label->text());
        if (match.hasMatch()) {
            Q_EMIT label->linkActivated(match.captured(1));
            return;
        }
        // Without an address, a release at the label's centre is built in both local and global
        // coordinates; sendEvent delivers it synchronously, so the label reacts before doAction
        // returns.
        const QPointF centre = QRectF(label->rect()).center();
        QMouseEvent release(QEvent::MouseButtonRelease, centre, label->mapToGlobal(centre), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(label, &release);
    }
};

QAccessibleInterface* LinkFactory(const QString& key, QObject* object)
{
    auto* label = qobject_cast<QLabel*>(object);
    // Only labels flagged by MarkAsLink get the link interface; returning null leaves the object
    // to Qt's other factories and its built-in interfaces.
    if (label != nullptr && key == QLatin1String("QLabel") && label->property(kLinkProperty).toBool())
        return new TLinkAccessible(label);
    return nullptr;
}

} // namespace

// Each lone '&' is dropped and "&&" keeps one '&', so "&Name:" gives "Name" and " Save && Exit "
// gives "Save & Exit"; a trailing lone '&' is dropped too.
QString AccessibleCaption(const QString& caption)
{
    QString text;
    text.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == QLatin1Char('&')) {
            if (i + 1 < caption.size() && caption[i + 1] == QLatin1Char('&'))
                ++i;
            else
                continue;
        }
        text.append(caption[i]);
    }
    // Trimming before the chop lets "Name: " lose its colon, and trimming again turns "Name :"
    // into "Name"; only one final colon is removed.
    text = text.trimmed();
    if (text.endsWith(QLatin1Char(':')))
        text.chop(1);
    return text.trimmed();
}

void ApplyAccessibleNames(QWidget* root)
{
    // findChildren searches recursively, so nested widgets are covered; root is prepended so it is
    // handled too.
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* widget : widgets) {
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            QWidget* buddy = label->buddy();
            // A buddy that already has a name keeps it, whichever label points at it.
            if (buddy != nullptr && buddy->accessibleName().isEmpty())
                buddy->setAccessibleName(AccessibleCaption(label->text()));
        }
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            const QString text = button->text();
            // Only buttons whose caption has blanks around it are given a name here.
            if (button->accessibleName().isEmpty() && !text.isEmpty() && text != text.trimmed())
                button->setAccessibleName(AccessibleCaption(text));
        }
        if (!widget->whatsThis().isEmpty() && widget->accessibleDescription().isEmpty())
            widget->setAccessibleDescription(widget->whatsThis());
    }
}

void MarkAsLink(QLabel* label, const QString& name)
{
    // The static is initialised once, thread-safely, so the factory is installed once, before the
    // first flagged label is queried.
    static const bool installed = [] {
        QAccessible::installFactory(LinkFactory);
        return true;
    }();
    Q_UNUSED(installed);
    label->setProperty(kLinkProperty, true);
    // An empty name leaves TLinkAccessible to read the label's own text.
    if (!name.isEmpty())
        label->setAccessibleName(name);
    // An interface made for the label before (setting a rich text can make one) would go on
    // announcing it as plain text: it is dropped, and the next query makes the link's.
    if (QAccessibleInterface* existing = QAccessible::queryAccessibleInterface(label);
        existing != nullptr && existing->role() != QAccessible::Link)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(existing));
}
