// ve_toolmods.h - installs the tool modules (creation and path tools,
// transforms, nudging, guides, point editing, text, blend, copy and paste,
// local attributes) into the editor's tool and command hooks and its
// drawing operations.  qve_system_init calls it once, before the create
// table is filled.
#pragma once

struct VrectOps;

void ve_InstallToolModules();
// The transfer slots of a drawing operations table: load stream, store
// objects, copy and paste.
void ve_InstallTransferOps(VrectOps* ops);
