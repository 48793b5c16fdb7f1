#pragma once

// The procedures of the expertise database that store a ward stay's oncology
// data, as both package imports (DBF and XML) call them.
namespace quorin::common {

inline constexpr const char* kNewOncology =
    "execute procedure NEW_ONCOLOGY(:IN_ID_ILL, :IN_NOM_MTL, :IN_REPN, :IN_ID_CAUSE, :IN_ID_STAGE, :IN_ID_TUMOR, "
    ":IN_ID_NODUS, :IN_ID_METAS, :IN_DIST_METAS, :IN_DOSE, :IN_FRACTIONS, :IN_WEIGHT, :IN_HEIGHT, :IN_BSA)";
inline constexpr const char* kNewOncoDiagnostic =
    "execute procedure NEW_ONCO_DIAGNOSTIC(:IN_ID_ONCO, :IN_DIAG_DATE, "
    ":IN_DIAG_TYPE, :IN_REC_RSLT, :IN_ID_G_S, :IN_ID_G_T, :IN_ID_MARK, :IN_ID_M_R)";
inline constexpr const char* kNewOncoDecline =
    "execute procedure NEW_ONCO_DECLINE(:IN_ID_ONCO, :IN_ID_DEC, :IN_DATE_DEC)";
inline constexpr const char* kNewOncoUslug = "execute procedure NEW_ONCO_USLUG(:IN_ID_ONCO, :IN_ID_U_TYPE, "
                                             ":IN_ID_SURGERY, :IN_ID_T_LINE, :IN_ID_T_CYCLE, :IN_ID_R_TYPE, :IN_REFLEX)";
inline constexpr const char* kNewOncoMedicals =
    "execute procedure NEW_ONCO_MEDICALS(:IN_ID_ONC_USL, :IN_CODE_DRUG, :IN_CODE_SCHEM, :IN_DATE_INJ)";

} // namespace quorin::common
