#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>

class LocalStore;

// Lets exactly one account adopt the history kept before accounts existed
// (`history.json` in the data folder root). The old file is only ever read: it
// is copied to `legacy-backup/`, the copy is checked byte for byte and imported,
// and `legacy-claim.json` records the owner and how far the claim got.
class LegacyClaim final {
public:
    // The store of the data folder root, not an account folder.
    explicit LegacyClaim(std::shared_ptr<LocalStore> root);

    // The marker file `legacy-claim.json` in the root.
    [[nodiscard]] QString marker() const;

    // Whether this account may be offered the old records now: the claim it
    // began and did not finish, or unclaimed records that exist.
    QCoro::Task<bool> available(QString identifier);
    // Adopts the old records into this account's history, once; under an
    // exclusive lock that another process holding it makes fail at once.
    QCoro::Task<> claim(QString identifier);

private:
    std::shared_ptr<LocalStore> m_root;
};
