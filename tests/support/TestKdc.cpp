/*
 * Builds a throwaway Kerberos realm inside one folder. The constructor picks a loopback port and
 * writes client and KDC profiles that name it. It points this process's Kerberos environment
 * variables at the folder. It then runs the admin tools in order to create the database, the
 * service and user principals and their keytabs, starts the KDC, and polls until the KDC accepts
 * TCP connections. Each tool is a child process whose stdout and stderr go to /dev/null, and Run
 * throws on any nonzero exit. The destructor terminates and reaps the KDC, and SignIn gets a
 * ticket from the user keytab.
 */
#include "tests/support/TestKdc.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

// Passed to posix_spawn so every child inherits the variables set with setenv, which is how the
// tools find this folder's profiles.
extern char** environ;

namespace testsupport {
namespace {

// How long the constructor keeps probing for the KDC's TCP listener before it throws.
constexpr auto kKdcStartTime = std::chrono::seconds(10);

// A loopback port that was free a moment ago.
unsigned short FreePort() {
    const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    // sin_port is still 0 from the zero initialisation, so bind lets the kernel pick an ephemeral
    // port, which getsockname reads back; the probe is closed before returning, so the port is
    // only free at that moment.
    bind(probe, reinterpret_cast<sockaddr*>(&address), size);
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &size);
    close(probe);
    return ntohs(address.sin_port);
}

bool Accepts(unsigned short port) {
    const int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    const bool connected =
        connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(client);
    return connected;
}

// argv points into the strings of `command`, so `command` must outlive the spawn call; it is
// null-terminated for exec.
pid_t Spawn(const std::vector<std::string>& command) {
    std::vector<char*> argv;
    for (const std::string& word : command) {
        argv.push_back(const_cast<char*>(word.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = -1;
    // posix_spawnp searches PATH first; only ENOENT triggers the retry under /usr/sbin, and any
    // other error goes straight to the throw.
    int error = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    if (error == ENOENT) {  // the administration tools live in /usr/sbin
        const std::string path = "/usr/sbin/" + command[0];
        error = posix_spawn(&child, path.c_str(), &actions, nullptr, argv.data(), environ);
    }
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        throw std::runtime_error("test KDC: cannot run " + command[0] +
                                 " (scripts/install-deps.sh installs it)");
    }
    return child;
}

void Run(const std::vector<std::string>& command) {
    int status = 0;
    // Spawn throws before waitpid if the tool cannot start; a child ended by a signal fails
    // WIFEXITED and throws as well.
    waitpid(Spawn(command), &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("test KDC: " + command[0] + " failed");
    }
}

void WriteFile(const std::string& path, const std::string& text) {
    // Replaces any existing file; the temporary stream flushes and closes at the end of the
    // statement.
    std::ofstream(path) << text;
}

}  // namespace

TestKdc::TestKdc(const std::string& folder) : folder_(folder) {
    // Kept as a string because it is spliced into both profiles; the same port serves UDP and TCP.
    const std::string port = std::to_string(FreePort());
    const std::string realm = kRealm;
    // udp_preference_limit = 1 makes clients use TCP for practically every request, the transport
    // that Accepts probes.
    WriteFile(folder + "/krb5.conf", "[libdefaults]\n default_realm = " + realm +
                                         "\n dns_lookup_kdc = false\n dns_lookup_realm = false\n"
                                         " dns_canonicalize_hostname = false\n rdns = false\n"
                                         " udp_preference_limit = 1\n[realms]\n " +
                                         realm + " = {\n  kdc = 127.0.0.1:" + port +
                                         "\n }\n[domain_realm]\n localhost = " + realm + "\n");
    // Database, stash, ACL and log all live in the folder, so nothing outside it is touched.
    WriteFile(folder + "/kdc.conf",
              "[kdcdefaults]\n kdc_listen = 127.0.0.1:" + port + "\n kdc_tcp_listen = 127.0.0.1:" +
                  port + "\n[realms]\n " + realm + " = {\n  database_name = " + folder +
                  "/principal\n  key_stash_file = " + folder + "/stash\n  acl_file = " + folder +
                  "/kadm5.acl\n }\n[logging]\n kdc = FILE:" + folder + "/kdc.log\n");
    // Overwrite flag 1 replaces earlier values process-wide; this must precede Run so the child
    // tools read these profiles.
    setenv("KRB5_CONFIG", (folder + "/krb5.conf").c_str(), 1);
    setenv("KRB5_KDC_PROFILE", (folder + "/kdc.conf").c_str(), 1);
    setenv("KRB5_KTNAME", ("FILE:" + folder + "/http.keytab").c_str(), 1);
    setenv("KRB5CCNAME", ("FILE:" + folder + "/ccache").c_str(), 1);

    // -s writes a stash file from the master password given by -P, so krb5kdc can later start
    // without prompting.
    Run({"kdb5_util", "create", "-s", "-r", realm, "-P", "throwaway master key"});
    // Order matters: each principal is created with a random key before ktadd exports its key to
    // its keytab.
    for (const std::string& query : std::vector<std::string>{
             "addprinc -randkey HTTP/localhost",
             "ktadd -k " + folder + "/http.keytab HTTP/localhost", "addprinc -randkey alice",
             "ktadd -k " + folder + "/alice.keytab alice"}) {
        Run({"kadmin.local", "-r", realm, "-q", query});
    }
    // -n keeps krb5kdc in the foreground, so kdc_ is the pid the destructor signals.
    kdc_ = Spawn({"krb5kdc", "-n", "-r", realm});
    const auto deadline = std::chrono::steady_clock::now() + kKdcStartTime;
    // Retries every 20 ms, so the 10 s deadline allows about 500 probes.
    while (!Accepts(static_cast<unsigned short>(std::stoi(port)))) {
        if (std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error("test KDC: no KDC on port " + port);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

TestKdc::~TestKdc() {
    // kdc_ is set only once krb5kdc has spawned; waitpid reaps it after SIGTERM.
    if (kdc_ > 0) {
        kill(kdc_, SIGTERM);
        waitpid(kdc_, nullptr, 0);
    }
}

void TestKdc::SignIn() const {
    // -k -t takes alice's key from her keytab instead of a password, and the ticket lands in the
    // cache named by KRB5CCNAME.
    Run({"kinit", "-k", "-t", folder_ + "/alice.keytab", kUser});
}

}  // namespace testsupport
