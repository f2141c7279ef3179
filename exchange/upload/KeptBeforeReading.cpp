#include "exchange/upload/KeptBeforeReading.h"

#include "core/db/Database.h"

namespace kt {

namespace {

void AddTold(QString* tell, const QString& text)
{
    if (text.isEmpty())
        return;
    if (!tell->isEmpty())
        *tell += QLatin1Char('\n');
    *tell += text;
}

} // namespace

KeptWritten WriteKeptBeforeReading(Database& db)
{
    KeptWritten written;
    if (!db.isOpen())
        return written;
    const LockWaitFor noWait(db, 0);
    QString why;
    const bool held = HeldAcceptances::write(db.path(), [&](const AcceptedAd& ad) {
        const MarkResult result = MarkAcceptedAd(db, ad);
        if (result.outcome == MarkOutcome::Marked)
            written.marked.push_back(ad);
        return result;
    }, &why);
    if (!held) {
        written.left += HeldAcceptances::of(db.path());
        AddTold(&written.tell, why);
    }
    AcceptedAdsFile kept(db.path());
    kept.setLockWait([] { return true; }, nullptr);
    QString left;
    why.clear();
    if (!kept.takeLeftovers(&left, &why))
        AddTold(&written.tell, why);
    AddTold(&written.tell, left);
    AddTold(&written.once, left);
    AcceptedAdsFile::Applied applied;
    why.clear();
    const bool applyOk = kept.apply(db, &why, &applied);
    written.marked += applied.marked;
    AddTold(&written.tell, applied.asideText);
    AddTold(&written.once, applied.asideText);
    // Told each time, as at the start and at the upload, until settled.
    AddTold(&written.tell, applied.otherFilesText);
    QList<AcceptedAd> rest;
    QString unread;
    if (!kept.read(&rest, &unread)) {
        AddTold(&written.tell, unread);   // damaged: what apply said too
    } else {
        // Those left for a database no longer in the folder are none of this file's ads.
        rest.removeIf([&applied](const AcceptedAd& ad) { return applied.left.contains(ad); });
        written.left += rest;
        if (!applyOk)
            AddTold(&written.tell, why);
    }
    return written;
}

} // namespace kt
