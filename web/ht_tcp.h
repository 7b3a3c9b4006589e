// ht_tcp.h - the TCP layer under the protocol loaders: host names with an
// optional port, a cache of looked-up hosts that keeps every address of a
// multi-homed host with a weight (the smoothed time a connect took), the
// connect that tries the other addresses when one fails, the accept of a
// listening socket and the local host's name.
//
// Nothing here waits for ever: a name look-up (in a helper thread), a
// connect and an accept give up after HTTimeout seconds, and while they
// wait the fetch's poll function is asked every tenth of a second whether
// the user pressed Stop (the load then ends with HT_INTERRUPTED).  Errors go on the request's error stack;
// the address shown there never carries a user name or password.
#pragma once
#include <netinet/in.h>

struct HTRequest;
struct HTInputSocket;
struct HTAtom;

// The head of every loader's connection record.
struct HTNetInfo {
    int            socket;          // -1 when none
    HTInputSocket* input;
    int            address_count;   // addresses of a multi-homed host tried so far
    bool           dot_terminated;  // the data ends with a line holding only "."
    HTRequest*     request;
};

struct HTHostElement {
    HTAtom*   host;
    unsigned  hits;
    int       addr_length;
    int       homes;
    int       home;
    char**    addrlist;    // homes + 1 pointers into one block
    float*    weights;
};

// Seconds a name look-up, a connect, an accept or a read may wait
// (default 30).
extern int HTTimeout;
extern const int HTCacheLimit;   // 512

int         HTInetStatus(const char* where);
const char* HTErrnoString();
const char* HTInetString(const sockaddr_in* sin);
// A name look-up that did not end within HTTimeout seconds.
enum { HT_LOOKUP_TIMEOUT = -2 };
// The host's address (and port, after ":"): the number of addresses the
// host has (0 for a numeric one), -1 when the name is unknown or the text
// no host, HT_LOOKUP_TIMEOUT, or HT_INTERRUPTED when the fetch's poll
// function stopped the look-up.  The look-up waits as a connect does.
int  HTParseInet(sockaddr_in* sin, const char* str, int keep_home);
int  HTGetHostByName(const char* host, sockaddr_in* sin, int keep_home);
// A new cache element for the host's addresses (count of them, 4 bytes each).
HTHostElement* HTTCPCacheAddElement(HTAtom* host, const in_addr* addrs, int count);
void HTTCPCacheRemoveElement(HTHostElement* element);
void HTTCPCacheRemoveHost(const char* host);
void HTTCPCacheGarbage();
void HTTCPAddrWeights(const char* host, long delta);
HTHostElement* HTTCPCacheFind(const char* host);   // null when not cached
int  HTTCPCacheCount();
// Test seam: the look-up the cache uses for names it does not hold (fills
// up to `max` addresses, returns their count, or -1).  Null restores the
// system's resolver.
void HTTCPSetResolver(int (*resolve)(const char* host, in_addr* out, int max));

int  HTDoConnect(HTNetInfo* net, const char* url, unsigned short default_port, unsigned* peer,
                 int keep_home);
int  HTDoAccept(HTNetInfo* net, unsigned expected_peer);
// Waits until the socket is readable (events POLLIN) or writable (POLLOUT):
// 1 ready, 0 timed out, HT_INTERRUPTED when the poll function stopped it,
// -1 on an error.
int  HTWaitSocket(int socket, short events, int seconds);

const char* HTHostName();
char*       HTGetDomainName();   // heap or null
void        HTSetHostName(const char* name);
void        HTSetMailAddress(const char* address);
const char* HTGetMailAddress();   // always null
char*       HTGetPeerName(int socket);
unsigned    HTParseDecimal(int* status, const char** cursor, unsigned maximum);
