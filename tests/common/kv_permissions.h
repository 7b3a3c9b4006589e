// kv_permissions.h - permission checks as an ordinary user, for tests of
// unreadable files and folders that must run as root too.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace kvt {

// ---- permissions ------------------------------------------------------------
// Permission bits do not stop the superuser, and the tests run as root in
// CI.  While an AsOrdinaryUser lives, a process running as root is the
// user "nobody" to every permission check (access() included, which asks
// with the real ids): its real and effective user and group ids and its
// groups change, while the saved ids stay root, so that the destructor can
// change them back.  A process that is not root changes nothing.  Folders
// that the code under test must pass through have to be open to others
// (0755): a temporary folder is made 0700.
class AsOrdinaryUser {
public:
    AsOrdinaryUser() {
        if (::geteuid() != 0) return;
        const struct passwd* pw = ::getpwnam("nobody");
        uid_t uid = pw ? pw->pw_uid : 65534;
        gid_t gid = pw ? pw->pw_gid : 65534;
        int n = ::getgroups(0, nullptr);
        groups_.resize(n > 0 ? size_t(n) : 0);
        if (n > 0 && ::getgroups(n, groups_.data()) != n) groups_.clear();
        if (::setgroups(1, &gid) != 0 || ::setresgid(gid, gid, 0) != 0 || ::setresuid(uid, uid, 0) != 0) {
            ADD_FAILURE() << "cannot act as the user nobody";
            restore();
            return;
        }
        active_ = true;
    }
    ~AsOrdinaryUser() {
        if (active_) restore();
    }
    AsOrdinaryUser(const AsOrdinaryUser&) = delete;
    AsOrdinaryUser& operator=(const AsOrdinaryUser&) = delete;
    // True when the ids were changed (the process runs as root).
    bool active() const { return active_; }

private:
    void restore() {
        if (::setresuid(0, 0, 0) != 0 || ::setresgid(0, 0, 0) != 0 ||
            ::setgroups(groups_.size(), groups_.data()) != 0)
            ADD_FAILURE() << "cannot act as root again";
    }
    std::vector<gid_t> groups_;
    bool active_ = false;
};

}  // namespace kvt
