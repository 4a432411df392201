/*
 * Implements the directory tests' helpers: reading the test domain's and side server's settings
 * from the environment, adding and later deleting an oversized person on the side server, running
 * ldapsearch and parsing its LDIF, and staging peers that never answer. Each external tool here
 * (ldapmodify, ldapdelete, ldapsearch, ip) runs through runCapture, which spawns it without a
 * shell and reads its standard output to the end. SilentListener can fill its own accept queue so
 * later SYNs go unanswered. StoppedController freezes samba processes with SIGSTOP until resume or
 * destruction sends SIGCONT.
 */
#include "DirectoryTestSupport.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

// Handed to posix_spawnp so each spawned tool inherits the test process's variables, including the
// credentials cache that the GSSAPI bind of ldapsearch relies on.
extern char** environ;

namespace dirtest {

void requireDomain(Domain& out) {
    // An unset variable becomes an empty string, so the emptiness check below covers both unset
    // and set-but-empty.
    auto get = [](const char* name) -> std::string {
        const char* v = std::getenv(name);
        return v != nullptr ? v : "";
    };
    out.dc = get("FINDARO_TEST_DC");
    out.dcIp = get("FINDARO_TEST_DC_IP");
    out.base = get("FINDARO_TEST_BASE");
    out.realm = get("FINDARO_TEST_REALM");
    // realm is read but not required; it stays empty when unset.
    if (out.dc.empty() || out.dcIp.empty() || out.base.empty())
        GTEST_FAIL() << "FINDARO_TEST_DC, FINDARO_TEST_DC_IP and FINDARO_TEST_BASE must be set: "
                        "run the directory tests inside tests/harness/with-test-domain";
}

void requireSideServer(SideServer& out) {
    const char* host = std::getenv("FINDARO_TEST_SLAPD");
    const char* base = std::getenv("FINDARO_TEST_SLAPD_BASE");
    out.host = host != nullptr ? host : "";
    out.base = base != nullptr ? base : "";
    if (!out.host.empty() && !out.base.empty())
        return;
    // The side server is optional in the test domain; outside it, this is
    // the same failure as every other directory test.
    if (std::getenv("FINDARO_TEST_DC") == nullptr)
        GTEST_FAIL() << "FINDARO_TEST_SLAPD and FINDARO_TEST_SLAPD_BASE must be set: run the "
                        "directory tests inside tests/harness/with-test-domain";
    // Reached only when FINDARO_TEST_DC is set, i.e. inside a test domain that simply has no side
    // server.
    GTEST_SKIP() << "this test domain runs no side slapd (FINDARO_TEST_SLAPD unset)";
}

HugeValuesPerson::HugeValuesPerson(const SideServer& side) : side_(side) {
    const char* admin = std::getenv("FINDARO_TEST_SLAPD_ADMIN");
    const char* password = std::getenv("FINDARO_TEST_SLAPD_ADMIN_PASSWORD");
    // Without administrator credentials or a host, dn_ stays empty and stored_ false, so the
    // destructor touches nothing.
    if (admin == nullptr || password == nullptr || side.host.empty())
        return;
    admin_ = admin;
    password_ = password;
    dn_ = std::string("CN=") + Name + ",OU=People," + side.base;
    // Numbers run from "+1 555 1000000" to "+1 555 1001499", 1500 in all.
    for (int i = 0; i < 1500; ++i)
        otherNumbers.push_back("+1 555 " + std::to_string(1000000 + i));
    // The process id in the name keeps concurrent test processes from overwriting each other's
    // LDIF.
    ldif_ = ::testing::TempDir() + "/findaro-huge-values-" + std::to_string(getpid()) + ".ldif";
    {
        // The inner scope closes both streams, flushing the LDIF and the photo file before
        // ldapmodify reads them.
        std::ofstream out(ldif_, std::ios::binary);
        out << "dn: " << dn_ << "\nchangetype: add\nobjectClass: user\ncn: " << Name
            << "\nsn: Values\nmobile: +1 555 0399\n"
            << "telephoneNumber: " << std::string(50 * 1024 * 1024, '1') << "\n"
            << "description: " << std::string(64 * 1024, 'd') << "\n"
            << "title: " << std::string(64 * 1024 + 1, 't') << "\n";
        for (const std::string& number : otherNumbers)
            out << "otherTelephone: " << number << "\n";
        // The ":<" form makes ldapmodify load the photo's bytes from the file URL instead of from
        // the LDIF itself.
        out << "jpegPhoto:< file://" << ldif_ << ".jpg\n";
        std::ofstream(ldif_ + ".jpg", std::ios::binary) << std::string(PhotoBytes, '\xff');
    }
    // Its exit code is ignored: with nothing left over the delete fails, and a left-over would
    // make the add fail.
    modify("ldapdelete", {dn_}); // a left-over of an earlier run
    stored_ = modify("ldapmodify", {"-f", ldif_}) == 0;
}

HugeValuesPerson::~HugeValuesPerson() {
    // An empty dn_ means the constructor returned early and wrote neither files nor entry.
    if (dn_.empty())
        return;
    modify("ldapdelete", {dn_});
    std::remove(ldif_.c_str());
    std::remove((ldif_ + ".jpg").c_str());
}

// Returns the tool's exit code, 127 when it could not be spawned and 128 when it did not exit
// normally; its output is dropped.
int HugeValuesPerson::modify(const std::string& tool, const std::vector<std::string>& extra) const {
    std::vector<std::string> argv = {tool, "-x",   "-H", "ldap://" + side_.host,
                                     "-D", admin_, "-w", password_};
    argv.insert(argv.end(), extra.begin(), extra.end());
    int exitCode = -1;
    runCapture(argv, exitCode);
    return exitCode;
}

std::string runCapture(const std::vector<std::string>& argv, int& exitCode) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's stdout becomes the pipe's write end; both original descriptors are then closed
    // in the child only.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeFds[1]);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp looks args[0] up on PATH; the char pointers stay valid because argv outlives
    // the call.
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write end before reading, or read would never see end of file while
    // the child is done.
    close(pipeFds[1]);
    std::string output;
    if (rc == 0) {
        char buffer[4096];
        ssize_t n;
        // Reads until end of file, retrying a read interrupted by a signal; any other error also
        // ends the loop.
        while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
            if (n > 0)
                output.append(buffer, static_cast<size_t>(n));
    }
    close(pipeFds[0]);
    // No child was started, so there is nothing to wait for.
    if (rc != 0) {
        exitCode = 127;
        return output;
    }
    int status = 0;
    // Waits only after the pipe is drained, so a child writing more than the pipe holds cannot
    // block forever.
    waitpid(pid, &status, 0);
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    return output;
}

namespace {
// Characters outside the base64 alphabet, such as '=' padding, are skipped. Trace for "QUI=": Q
// (16) and U (20) give 12 bits, emitting 1044>>4 = 65 'A'; I (8) brings 10 bits, emitting
// (66824>>2)&0xff = 66 'B'. Only the low bits of the accumulator are read, so its wrap is
// harmless.
std::string base64Decode(const std::string& in) {
    auto sextet = [](char c) -> int {
        if (c >= 'A' && c <= 'Z')
            return c - 'A';
        if (c >= 'a' && c <= 'z')
            return c - 'a' + 26;
        if (c >= '0' && c <= '9')
            return c - '0' + 52;
        if (c == '+')
            return 62;
        if (c == '/')
            return 63;
        return -1;
    };
    std::string out;
    unsigned accumulator = 0;
    int bits = 0;
    for (char c : in) {
        int v = sextet(c);
        if (v < 0)
            continue; // padding
        accumulator = (accumulator << 6) | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((accumulator >> bits) & 0xff));
        }
    }
    return out;
}

std::vector<LdifRecord> runLdapsearch(std::vector<std::string> argv,
                                      const std::vector<std::string>& extra) {
    // -LLL drops comments and the version line, and ldif-wrap=no keeps each value on one line,
    // which the line parser below depends on.
    argv.insert(argv.begin(), {"ldapsearch", "-LLL", "-o", "ldif-wrap=no"});
    argv.insert(argv.end(), extra.begin(), extra.end());
    int exitCode = 0;
    std::string text = runCapture(argv, exitCode);
    // A failed run is a non-fatal failure; whatever output arrived is still parsed.
    if (exitCode != 0)
        ADD_FAILURE() << "ldapsearch exited with " << exitCode;

    std::vector<LdifRecord> records;
    std::istringstream lines(text);
    std::string line;
    bool open = false;
    while (std::getline(lines, line)) {
        // A blank line closes the current record; the next attribute line opens a new one.
        if (line.empty()) {
            open = false;
            continue;
        }
        if (line[0] == '#')
            continue;
        size_t colon = line.find(':');
        if (colon == std::string::npos)
            continue;
        std::string name = line.substr(0, colon);
        std::string value;
        // "name:: value" marks a base64 value; "name: value" is plain text with leading spaces
        // stripped.
        if (colon + 1 < line.size() && line[colon + 1] == ':')
            value = base64Decode(line.substr(colon + 2));
        else {
            size_t start = line.find_first_not_of(' ', colon + 1);
            value = start == std::string::npos ? "" : line.substr(start);
        }
        if (!open) {
            records.emplace_back();
            open = true;
        }
        // A repeated attribute appends, so values keep the server's order; "dn" is the first key
        // filled in each record.
        records.back()[name].push_back(value);
    }
    return records;
}
} // namespace

std::vector<LdifRecord> ldapsearch(const Domain& domain, const std::vector<std::string>& extra) {
    return runLdapsearch({"-Q", "-N", "-Y", "GSSAPI", "-H", "ldap://" + domain.dc}, extra);
}

std::vector<LdifRecord> ldapsearch(const SideServer& side, const std::vector<std::string>& extra) {
    return runLdapsearch({"-x", "-H", "ldap://" + side.host}, extra);
}

SilentListener::SilentListener(const std::string& ip, int backlog) : ip_(ip) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port is left zero so the kernel picks one, read back below through getsockname.
    inet_pton(AF_INET, ip.c_str(), &address.sin_addr);
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd_, backlog) != 0)
        throw std::runtime_error("cannot listen on " + ip);
    socklen_t length = sizeof address;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
}

SilentListener::~SilentListener() {
    for (int c : clients_)
        close(c);
    close(fd_);
}

bool SilentListener::fillAcceptQueue() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port_));
    inet_pton(AF_INET, ip_.c_str(), &address.sin_addr);
    // Each client socket stays open in clients_ so its completed connection keeps occupying the
    // queue until the destructor. Up to 64 attempts; it returns false if all of them connect or a
    // socket or connect call fails.
    for (int attempt = 0; attempt < 64; ++attempt) {
        int c = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (c < 0)
            return false;
        clients_.push_back(c);
        int rc = connect(c, reinterpret_cast<sockaddr*>(&address), sizeof address);
        if (rc == 0)
            continue;
        if (errno != EINPROGRESS)
            return false;
        pollfd p{c, POLLOUT, 0};
        // A ready or failed poll moves on to the next attempt; only 300 ms with no answer counts
        // as full.
        if (poll(&p, 1, 300) == 0)
            return true; // this SYN went unanswered: the queue is full
    }
    return false;
}

int unusedLoopbackPort() {
    // Bind to an ephemeral port and let it go; nobody else picks it this soon.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is only read back and released, so a later listener on it is not excluded.
    bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    close(fd);
    return ntohs(address.sin_port);
}

StoppedController::StoppedController() {
    const char* ns = std::getenv("FINDARO_TEST_NAMESPACE");
    if (ns == nullptr) {
        ADD_FAILURE() << "FINDARO_TEST_NAMESPACE is not set: run inside with-test-domain";
        return;
    }
    int exitCode = 0;
    // The exit code of ip is ignored; empty output yields no pids and the failure below.
    std::istringstream pids(runCapture({"ip", "netns", "pids", ns}, exitCode));
    int pid = 0;
    while (pids >> pid) {
        std::error_code error;
        const auto exe =
            std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
        // Only processes actually stopped are recorded, so resume continues exactly those.
        if (!error && exe.filename() == "samba" && ::kill(pid, SIGSTOP) == 0)
            pids_.push_back(pid);
    }
    if (pids_.empty())
        ADD_FAILURE() << "no controller process found in namespace " << ns;
}

void StoppedController::resume() {
    for (int pid : pids_)
        ::kill(pid, SIGCONT);
    // Clearing makes a later resume, such as the destructor's after an explicit call, send nothing
    // and makes stopped() false.
    pids_.clear();
}

} // namespace dirtest
