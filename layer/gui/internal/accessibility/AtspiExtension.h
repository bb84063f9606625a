// What the toolkit's AT-SPI bridge (Qt 6.4: QtVersions::kAtspiBridge) leaves out of the tree and
// clients ask for: the tree's Selection interface (select a node, read the
// selected one), each node's `level` attribute, and the relation that says
// which node a node is the child of (a screen reader counts a node's depth
// by it). An AtspiExtension takes
// the place of the bridge's object on the bridge's connection, answers
// those messages and hands every other one to the bridge's object as it
// came.
#pragma once

#include <QDBusVirtualObject>
#include <QPointer>

class QAccessibleInterface;

namespace Accessibility {

class AtspiExtension final : public QDBusVirtualObject {
public:
    // A child of the bridge's object: it lives as long as that object.
    explicit AtspiExtension(QDBusVirtualObject* bridge);

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override;
    QString introspect(const QString& path) const override;

    QDBusVirtualObject* bridge() const { return bridge_; }

private:
    bool answerSelection(QAccessibleInterface* tree, const QString& member, const QDBusMessage& message,
                         const QDBusConnection& connection);
    // The bridge's own answer to `message`, asked through a call to
    // ourselves, which the connection delivers in-process and answers with
    // the reply the bridge sends.
    QDBusMessage askBridge(const QDBusMessage& message, const QDBusConnection& connection);

    QPointer<QDBusVirtualObject> bridge_;
    bool asking_ = false;  // while askBridge runs: everything goes to the bridge
};

// Puts an AtspiExtension in place of the bridge's object each time
// accessibility is switched on (at start when the desktop has it on, or
// when a client turns it on): the bridge registers its object right after
// that. The tree's interface is no such moment: the toolkit makes it
// before any client is there. Call once, with the factory.
void WatchAtspiBridge();

}  // namespace Accessibility
