// ht_ftp.h - the FTP loader: a control connection per load, login (the
// URL's user, the last good login to the same host, or anonymous), a data
// connection (passive first, PORT when passive fails), then a directory
// listing walked entry by entry or a file into the stream stack, and
// logout.  A first attempt that fails softly is tried once more, so that a
// name that turned out to be a directory is listed instead.
//
// Safety: a command never carries a CR or LF (user names and passwords
// holding control characters are refused; paths are cut at the first
// one); the data connection of a PASV reply goes to the control
// connection's own peer, whatever address the reply names; in active mode
// only the server's address may connect; a password is remembered for
// the next load from the same host only after it was accepted; the
// anonymous password is the setting KV_FTP_ANON_PASSWORD (when USER is
// not set); traces show PASS as stars.
#pragma once
#include "web/ht_tcp.h"

struct HTRequest;
struct HTProtocol;
struct HTChunk;
struct HTList;
struct HTAtom;
struct HTFTPData;

struct HTFTPUser {
    char* domain;   // the host as written in the URL
    char* id;
    char* passwd;
};

struct HTFTPControl {
    HTNetInfo  net;
    unsigned   server_address;   // IPv4, host byte order
    unsigned short port;
    char*      location;         // the server's directory, no leading or trailing "/"
    HTFTPUser* user;
    HTChunk*   welcome;
    HTChunk*   reply;
    int        server_type;      // -1 unknown
    unsigned char unsure_type;
    unsigned char use_list;
    int        state;
    HTList*    data_cons;        // of HTFTPData*
};

struct HTFTPData {
    HTNetInfo     net;
    char*         host;          // "ftp://a.b.c.d/" of the PASV reply
    HTAtom*       content_type;
    unsigned char active;        // 0 passive, 1 listening after PORT, 2 accepted
    unsigned char directory;
    char*         datatype;      // argument of TYPE, or null
    HTFTPControl* ctrl;
    unsigned short pasv_port;
};

// Module settings.
extern int  HTFTPTimeOut;        // hundredths of a second (1000); <= 0 means 1000
extern bool HTFTPUserInfo;       // remember good logins per host (on)

int  HTLoadFTP(HTRequest* request);
extern HTProtocol HTFTP_protocol;

HTFTPControl* HTFTP_get_ctrl_con(HTRequest* request, const char* url);
int  HTFTP_send_cmd(HTFTPControl* con, const char* cmd, const char* arg);
int  HTFTP_get_response(HTFTPControl* con, HTChunk** reply);
int  HTFTP_log_in(HTFTPControl* con);
int  HTFTP_log_out(HTFTPControl* con);
int  HTFTP_get_data_con(HTRequest* request, HTFTPData* data, const char* url);
int  HTListen(HTFTPData* data);
int  HTFTP_switch_to_port(HTFTPData* data, HTRequest* request);
int  HTFTP_look_for_data(HTRequest* request, HTFTPData* data);
char* HTFTP_relative_location(HTFTPControl* con, const char* url);
int  HTFTP_list_directory(HTFTPControl* con, HTRequest* request, char* path);
int  HTFTP_retrieve_file(HTFTPControl* con, HTRequest* request, char* path);
int  HTFTP_info_probe(HTAtom* type, int socket, HTRequest* request);
int  HTFTP_close_data_con(HTFTPData* data);
int  HTFTP_close_ctrl_con(HTFTPControl* con);
int  HTFTP_abort_ctrl_con(HTFTPControl* con);
int  HTFTP_long_listing(HTFTPData* data);
HTChunk* HTFTP_welcome_of(HTFTPData* data);
void HTFTP_session_on();
int  HTFTP_session_off();
// The text of a reply reduced for the welcome chunk, and a last reply
// cleaned for the error stack (heap strings).
char* HTFTP_welcome_text(const char* reply);
char* HTFTP_error_text(const char* reply);
// Forgets the remembered login (tests).
void HTFTP_forget_user();
// How the loader asks for passwords, accounts and user names (the
// prompts' own unless a test sets others; null restores them).
void HTFTP_setPrompts(char* (*password)(const char* message), char* (*text)(const char* message, const char* deflt),
                      void (*user_password)(const char* message, char** user, char** password));
