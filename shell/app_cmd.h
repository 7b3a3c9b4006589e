// app_cmd.h - the command table: every command tag that a menu entry,
// button or palette cell issues, bound to the handler that carries it out.
//
// One static table of {tag, handler} rows (the row index is the command's
// selector) is registered once at start-up; a tag that appears in several
// rows keeps the binding of its last row.  The dispatcher is the kit's
// global command hook.  A row without a handler belongs to a subsystem not
// built yet: its command is shown disabled and does nothing.  While the
// suspension counter is above 0, commands are swallowed (handled, nothing
// runs), so code that sets controls does not run their commands.
#pragma once
#include "kit/glx_tag.h"

struct GlxObject;
struct GlxDialog;
struct GlxDialogItem;
struct GlxMenu;

// The context a handler receives: the issued command's tag, the window in
// which it was issued (the dialog of the issuing item), and the item.
struct CommandContext {
    GlxTag command;
    GlxObject* target;        // what the command was issued to
    GlxDialog* window;        // the dialog, or null
    GlxDialogItem* item;      // the issuing item, or null
    void* data;               // the kit's data (a palette's cell tag, ...)
};
typedef void (*CommandHandler)(CommandContext* context);

struct CommandEntry {
    const char* tag;          // null ends the table
    CommandHandler handler;   // null: not available yet
};

enum { CMD_TABLE_ROWS = 501, CMD_DISTINCT_TAGS = 496 };
extern const CommandEntry command_table[CMD_TABLE_ROWS + 1];

void command_table_register();
// The kit's issue operation: 1 always (handled), also when suspended.
int  command_dispatch(GlxObject* target, GlxTag command, void* data, void* hook_data);
void cmd_Suspend();
void cmd_Resume();
int  cmd_SuspendCount();

// Command attributes kept in the command space.
enum CommandAttribute { CMD_ATTR_ENABLED = 0, CMD_ATTR_STATE = 1 };
void cmd_SetState(int attribute, const char* tag, int value);
int  cmd_GetState(int attribute, const char* tag);   // -1 for an unknown tag
// The selector (row) a tag is bound to, -1 when none.
int  cmd_Selector(GlxTag tag);
int  cmd_IsAvailable(const char* tag);               // its row has a handler
// Brings a menu (and its submenus) in line with the command space: entries
// of unavailable commands disabled, toggles set.
void cmd_ApplyToMenu(GlxMenu* menu);
// 1 when the command runs something now (a row with a handler, enabled,
// or a command bound at run time).
int  cmd_Available(GlxTag tag);
// The tool bars of a presentation window follow the table as its menus
// do: a control or palette cell whose command does nothing yet is
// disabled; one that does runs its command when changed or clicked.
struct GlxDialog;
void cmd_ApplyToWindow(GlxDialog* window);

// Replaces the handler of a tag's bound row (a subsystem joining at
// run time, and tests); returns the previous one.
CommandHandler cmd_SetHandler(const char* tag, CommandHandler handler);

// Commands that windows of the shell issue beyond the table (the Window
// menu's "Tile" and "Cascade"): bound by tag, dispatched like the table's.
void cmd_RegisterExtra(const char* tag, CommandHandler handler);

// The shared handlers of the table.
void cmd_Nothing(CommandContext* context);
void cmd_MomentaryPalette(CommandContext* context);
