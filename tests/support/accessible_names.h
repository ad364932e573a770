#pragma once

#include <QAccessible>
#include <QAccessibleInterface>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QWidget>

// Walks the accessibility tree that screen readers see, from a window down, and lists the
// shown controls a learner can operate whose spoken name has no Chinese in it (an icon
// button with no name, an English placeholder), each as "role objectName(class): name".
namespace accessibleNames {

[[nodiscard]] inline bool operable(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::PageTab:
    case QAccessible::Link:
        return true;
    default:
        return false;
    }
}

[[nodiscard]] inline bool hasChinese(const QString &text)
{
    for (const QChar character : text) {
        if (character.unicode() >= 0x4E00 && character.unicode() <= 0x9FFF)
            return true;
    }
    return false;
}

// What a walk found: the controls without a Chinese name, and how many controls it saw,
// so that a test knows the tree was there to walk.
struct Walk {
    QStringList unnamed;
    int controls = 0;
};

inline void collect(QAccessibleInterface *node, Walk &walk, int depth = 0)
{
    if (!node || !node->isValid() || depth > 64 || node->state().invisible)
        return;
    if (operable(node->role()))
        ++walk.controls;
    if (operable(node->role()) && !hasChinese(node->text(QAccessible::Name))) {
        const QObject *object = node->object();
        walk.unnamed << QStringLiteral("%1 %2: \"%3\"")
                            .arg(int(node->role()))
                            .arg(object ? object->objectName() + u'('
                                        + QString::fromLatin1(object->metaObject()->className()) + u')'
                                        : QString())
                            .arg(node->text(QAccessible::Name));
    }
    for (int index = 0; index < node->childCount(); ++index)
        collect(node->child(index), walk, depth + 1);
}

[[nodiscard]] inline Walk walk(QWidget &root)
{
    Walk found;
    collect(QAccessible::queryAccessibleInterface(&root), found);
    return found;
}

} // namespace accessibleNames
