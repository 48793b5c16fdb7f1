#pragma once

#include "common/Choices.h"
#include "platform/core/DateTime.h"
#include "platform/core/Money.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The plain records from which a registry file pair is written. They hold the
// database's columns under their own names, NULL as an empty optional (texts:
// empty), amounts as Money with NULL read as 0; lists are in the order the
// files list them (each comment says which). The XML output fills them from
// its queries; the writer runs no SQL.
namespace quorin::exchange {

using OptInt = std::optional<std::int64_t>;
using OptDate = std::optional<DateTime>;
using OptDouble = std::optional<double>;

// A row of the insurer directory SMO.
struct Insurer {
    std::string oCod;      // O_COD, the policy code of the cases (STACION.POLIS)
    std::string oTerr;     // O_TERR, the region code (STACION.POL_OBL)
    std::string smoCod;    // SMOCOD, the insurer's federal code
    std::string terrOkato; // TERR_OKATO
    std::string ogrn;      // OGRN
};

// A row of DIAGS; the writer picks the statuses each place asks for.
struct Diagnosis {
    OptInt status;    // 13, 12: of the case; 23, 22: of a ward stay
    std::string diag; // DIAG
    std::string mes;  // MES
};

// The representative (PARENTS row); all empty when the case has none.
struct Representative {
    std::string family, name, father;
    OptInt pol;
    OptDate dr;
    std::string dost; // codes separated by ";"
};

// A row of the acts database's sanctions of a case (sank joined with Acts).
struct Sanction {
    std::string sCode;      // sank.S_CODE
    Money sSum;             // sank.S_SUM
    std::string sOsn;       // sank.S_OSN
    std::string dateStarts; // Acts.DateStarts as the database returns it
    std::string actNumber;  // Acts.ActNumber
    std::string sCom;       // sank.S_COM
    std::string sIst;       // sank.S_IST
};

// A referral (ONCO_DIRECTION row) of a ward stay.
struct Direction {
    OptDate dateDir;
    OptInt naprMo, dirType, method;
    std::string uslugTo;
};

// A council (CONSILIUM row) of a ward stay; ordered by DT_CONS, ID_CONS.
struct Council {
    OptInt prCons;
    OptDate dtCons;
};

// A medicine (LEKAR row) of a ward stay.
struct Medicine {
    OptInt mnn, tnn, forma, dozEd;
    OptDouble dozVal;
    OptInt kolEd;
    OptDouble kolVal;
    OptDate dbeg, dend; // with their time of day
};

// A diagnostic (ONCO_DIAGNOSTIC row) of the oncology data.
struct OncoDiagnostic {
    OptDate diagDate;
    OptInt diagType; // 1 histology (ID_G_S, ID_G_T), 2 markers (ID_MARK, ID_M_R)
    OptInt idGS, idGT, idMark, idMR, recRslt;
};

// A refusal (ONCO_DECLINE row) of the oncology data.
struct OncoRefusal {
    OptInt idDec;
    OptDate dateDec;
};

// A drug injection (ONCO_MEDICALS row) of an oncology service.
struct OncoDrug {
    std::string codeDrug, codeSchem;
    OptDate dateInj;
};

// An oncology service (ONCO_USLUG row) with its injections, ordered by drug
// code, scheme code and injection date.
struct OncoService {
    OptInt idUType, idSurgery, idTLine, idTCycle, idRType, reflex;
    std::vector<OncoDrug> drugs;
};

// The oncology data (ONCOLOGY row) of a ward stay.
struct Oncology {
    OptInt idCause, idStage, idTumor, idNodus, idMetas, distMetas;
    OptDouble dose;
    OptInt fractions;
    OptDouble weight;
    OptInt height;
    OptDouble bsa;
    std::vector<OncoDiagnostic> diagnostics;
    std::vector<OncoRefusal> refusals;
    std::vector<OncoService> services;
};

// An additional-care coefficient (MTL_KSLP row); ordered by value, largest first.
struct KsgCoefficient {
    OptInt koefId;
    OptDouble koefValue;
};

struct Operation {
    std::int64_t id = 0;
    std::string vidVme, uslug, diagUsl, fio, iddokt;
    OptDate dateOper, dateEnd;
    std::string timeOper, timeEnd;
    OptInt anaesthes, prvs, npl;
    OptDouble multi;
    Money cost;
};

struct Service {
    std::int64_t id = 0; // MTLUSL.ID
    OptDate dokaz;
    std::string uslug;
    OptInt kolvo;
};

// One row of the case query for a ward stay: one of its services paired with
// one of its operations, either of them possibly missing. The rows of a stay
// in query order decide the order of the USL elements and which operation's
// cost and NPL a service shows.
struct ServiceRow {
    std::optional<Operation> operation;
    std::optional<Service> service;
};

// A ward stay (MTL row) with what hangs off it; the stays of a case are in
// NOM_MTL order. A stay whose VIDMTL is not 0 is merged into the stay before it.
struct WardStay {
    std::int64_t id = 0; // MTL.ID
    OptInt nomMtl, vidmtl;
    std::optional<common::PaymentKind> oplat;
    std::optional<std::string> slId;
    std::string vmpKod; // SPR_VMP.VMP_KOD of the stay's method
    OptInt vmpMet;
    std::string recomment;
    OptInt extren, podr, prFed;
    OptInt profilOfBed; // the ID_MP that the profile tables give the stay's bed profile, when PR_FED is empty
    OptInt profilBed;
    OptDate talD, talP;
    std::string talNum;
    OptInt pPer;
    OptDate startd, finish;
    std::string startdT, finishT;
    OptInt kdoms;
    std::string firstDiag, stacDiag;
    std::vector<Diagnosis> diagnoses; // in NUM order
    std::vector<Direction> directions;
    std::vector<Council> councils;
    OptInt dsOnk;
    std::optional<Oncology> oncology;
    std::string kodMes;
    // KSG_KPG
    std::string ksgId;       // MTL.KSG_ID, the KSG code
    std::string ksgCodeKind; // "0", "1" or "" for the form of the KSG code
    OptDouble kz, kz2;       // SPR_KSG_COST.KZ, KZ2 of the KSG on the discharge date
    OptDouble baseCost;      // BASE_COST.COST on the discharge date
    OptDouble koefDiff;      // KOEF_DIFF.KOEF on the discharge date
    OptDouble urKoef;        // UR_KOEF.KOEF of the stay's level on the discharge date
    std::string criteries;   // codes separated by ";"
    std::vector<KsgCoefficient> coefficients;
    OptInt kashMes;
    std::string kodMesIt, dreanim;
    OptInt intensiv, telemed, rslt, ishod, kuracia, prvs;
    std::string versSpec, iddokt;
    OptDouble tarif;
    OptInt stanObsl, stanLecen, appKd, cZab, oplatRmis;
    Money ocncost, costSf, onechCost, costRmis;
    std::vector<Medicine> medicines;
    std::vector<ServiceRow> serviceRows;
};

// One treatment case (STACION row) with its registry's kind, its person, its
// ward stays and its sanctions.
struct RegistryCase {
    std::int64_t idIll = 0;
    std::string idPac; // ID_PAC as the output decided it
    std::optional<common::StacType> stacType;  // REPORTS.TIP_STAC of the case's registry
    std::optional<common::PaymentKind> payKind; // REPORTS.OPLAT of the case's registry
    // PERS
    std::string family, name, father;
    OptInt pol;
    OptDate dr;
    std::string dost; // codes separated by ";"
    Representative parent;
    OptInt fDocs;
    std::string dSeria, dNomber;
    std::string docDate; // a date text
    std::string docOrg, snils, okatog;
    std::string klReg, klRay, klG, klPunkt, klStreet;
    std::string okatop;
    // ZAP, PACIENT
    OptInt prNov, vpolis;
    std::string seria, number, enp;
    std::string polis, polObl, smo, smoOk; // the insurer as the case names it
    std::string mcod;
    OptDate prikStart, prikFinish;
    OptInt inv, mse, novor, vozrast, vozrastm, vnovD;
    // Z_SL
    OptInt idcase, forPom, napravlen;
    OptDate naprDate, dz;
    OptInt podr;
    std::string nomib;
    OptDate inStac, outStac;
    std::string inStacT, outStacT;
    OptInt kdmtl;
    std::vector<Diagnosis> diagnoses; // in NUM order
    OptInt vnovM;
    OptDate spravDate;
    std::string kodMess;
    OptInt rslt, ishod, osSluch, vbP;
    OptDouble mtlcostmtl;
    OptInt diseTime;
    Money sumMek;
    // The acts database has sanctions for it, or the MEK sum is above 0 without
    // that database: payment refused, and a MEK sum above 0 goes out as SANK_IT.
    bool hasSanctions = false;
    std::vector<Sanction> sanctions; // in the acts query's order; none without the acts database
    std::vector<WardStay> stays;
};

// What the whole run decides about the files it writes.
struct RegistryContext {
    common::Role role = common::Role::Hospital;
    common::Mode mode = common::Mode::Accept;
    bool dbfSourced = false;     // the registries came from a DBF package
    bool outOfTerritory = false; // the recipient is the out-of-territory group
    common::PaymentKind runPayKind = common::PaymentKind::Oms;
    std::string yearText;       // the text of the main window's year field
    int month = 1;              // the month chosen in the main window
    std::string lpuMcod;        // the hospital's LPU.MCOD
    std::string calcVersions;   // "program/database" of this calculation
    DateTime writtenOn;         // the date of writing
    std::vector<Insurer> insurers;

    // The fund or an insurer forming: sanctions and sums accepted for payment.
    bool fundOrInsurerForming() const { return mode == common::Mode::Form && role > common::Role::Hospital; }
    // Any installation but a hospital's: the invoice's accepted and MEK sums.
    bool notHospital() const { return role != common::Role::Hospital; }
};

// The header of one file pair: names, the invoice of the recipient's file set
// and the recipient's totals.
struct PairHeader {
    std::string persFileName; // without extension
    std::string caseFileName; // without extension
    OptInt schetCode;         // XML_FILES.CODE
    std::string schetNumber;  // XML_FILES.NSCHET, "0" when none
    OptDate schetDate;        // the file set's invoice date
    int year = 0, month = 0;  // of the registry's end date
    Money summav;             // OCNCOST over the recipient's cases, both pairs
    std::array<std::int64_t, 4> bedDays{}; // KDOMS per hospital type 1 to 4
};

} // namespace quorin::exchange
