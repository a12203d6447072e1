// Preloaded into a process under test (LD_PRELOAD), it stands in for a name server that never answers: a lookup of a
// name under "no-answer.test" waits for good, as the system's resolver does for minutes when its server is silent
// (`options timeout:30 attempts:5`). Such a lookup first makes the file MIVOLK_UNANSWERED_LOOKUP_MARK names, so a
// test acts once it is certainly waiting. Every other name is looked up as usual. No packet leaves the machine.
#include <dlfcn.h>
#include <fcntl.h>
#include <netdb.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

extern "C" int getaddrinfo(const char *node, const char *service, const struct addrinfo *hints,
                           struct addrinfo **result)
{
    static const char silent[] = ".no-answer.test";
    const std::size_t length = node != nullptr ? std::strlen(node) : 0;
    if (length >= sizeof(silent) - 1 && std::strcmp(node + length - (sizeof(silent) - 1), silent) == 0) {
        if (const char *mark = std::getenv("MIVOLK_UNANSWERED_LOOKUP_MARK"); mark != nullptr) {
            ::close(::open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
        }
        for (;;) {
            ::pause();
        }
    }
    using Lookup = int (*)(const char *, const char *, const struct addrinfo *, struct addrinfo **);
    static const auto next = reinterpret_cast<Lookup>(::dlsym(RTLD_NEXT, "getaddrinfo"));
    return next(node, service, hints, result);
}
