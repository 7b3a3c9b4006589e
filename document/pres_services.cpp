// pres_services.cpp - the model's texts and chart records as services of
// the drawing subsystem's host table.
#include "document/pres_services.h"
#include "document/pres_file.h"
#include "document/pres_model.h"

void pres_FillDrawingHostOps(DrawingHostOps* ops) {
    ops->text_copy = [](const TextRecord* t) { return txt_CopyText(t); };
    ops->text_free = [](TextRecord* t) { txt_Free(t); };
    ops->qxdr_text_ref = qxdr_text_ref;
    ops->chart_destroy = pres_ChartDestroy;
    ops->chart_unlink_object = [](SceneChart* c) {
        if (c) c->object = nullptr;
    };
    ops->chart_kind = [](const SceneChart* c) { return c ? int(c->kind) : -1; };
    ops->qxdr_chart = qxdr_chart;
}
